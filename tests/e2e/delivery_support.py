"""Helpers of the delivery and daemon tests: the identity's signing key, hook outputs read back,
dead letters, and a small webhook receiver that can stop listening."""
from __future__ import annotations

import hashlib
import json
import os
import socket
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

from watch_support import inbox_dir


STOPPED = ("delivery_stopped", 0, "delivery stopped: the waiter received a stop signal")


def is_running(pid: int) -> bool:
    """The process exists and has not ended (a zombie counts as ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except FileNotFoundError:
        return False


def verify_signature(pubkey_hex: str, body: bytes, signature: str) -> bool:
    assert signature.startswith("ed25519=") and len(signature) == 136
    try:
        Ed25519PublicKey.from_public_bytes(bytes.fromhex(pubkey_hex)).verify(bytes.fromhex(signature[8:]), body)
        return True
    except Exception:
        return False


def read_env0(path: Path) -> dict:
    """The environment a hook wrote with `env -0`."""
    pairs = [entry.split("=", 1) for entry in path.read_bytes().decode().split("\0") if entry]
    return dict(pairs)


def dead_letters(zuvek) -> list:
    path = inbox_dir(zuvek) / "dead-letter.jsonl"
    if not path.exists():
        return []
    return [json.loads(line, object_pairs_hook=lambda pairs: pairs) for line in path.read_text().splitlines()]


def as_dict(pairs) -> dict:
    return {k: as_dict(v) if isinstance(v, list) and v and isinstance(v[0], tuple) else v for k, v in pairs}


def sha256_of(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


class Receiver:
    """A webhook receiver on 127.0.0.1: answers scripted (status, headers, body) triples in order,
    records (headers, body) of every request, calls `before_answer` and `after_answer` around each
    answer when they are set, and stops
    listening once the script runs out when `then_close` is set, so that the next connection is refused."""

    def __init__(self, answers: list, then_close: bool = False):
        self.answers = list(answers)
        self.requests: list = []
        self.then_close = then_close
        self.before_answer = self.after_answer = None  # called around each answer when set
        receiver = self

        class Handler(BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                receiver.requests.append((dict(self.headers.items()), body))
                if receiver.before_answer:
                    receiver.before_answer()
                status, headers, text = receiver.answers.pop(0) if receiver.answers else (200, {}, "")
                data = text.encode()
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                self.wfile.flush()
                if receiver.after_answer:
                    receiver.after_answer()
                if not receiver.answers and receiver.then_close:
                    threading.Thread(target=receiver.close, daemon=True).start()

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/hook"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def signal_bits(text: str) -> set:
    """The signal numbers of a SigIgn, SigBlk or SigCgt mask of /proc/PID/status."""
    mask = int(text, 16)
    return {n + 1 for n in range(64) if mask & (1 << n)}


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def daemon_pid_path(zuvek, recipient) -> Path:
    """The pid record of the ready identity at the default config path."""
    email = recipient["email"].strip().lower()
    tag = hashlib.sha256(email.encode() + b"\0" + str(recipient["id"]).encode()).hexdigest()[:16]
    return Path(os.path.realpath(zuvek.cwd)) / ".zuvek" / f"daemon-{tag}.pid"
