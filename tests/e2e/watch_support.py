"""Mailboxes, senders and queued mail for the tests of wait and pop: messages are sealed and
signed by the independent test sealer, never by the program."""
from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import mail_crypto  # noqa: E402
from account_identity import config_path, ready_identity, write_identity  # noqa: E402


@dataclass
class Sender:
    email: str
    seed_hex: str

    @property
    def signing_key(self) -> str:
        return mail_crypto.ed25519_public_hex(self.seed_hex)


def setup_recipient(zuvek, service) -> dict:
    """A ready identity at the default config path, with its mailbox on the service."""
    record = ready_identity(service, prefix="rcpt")
    write_identity(config_path(zuvek), record)
    return record


def new_sender(service, prefix: str = "peer") -> Sender:
    box = service.add_mailbox(prefix)
    return Sender(box.email, os.urandom(32).hex())


def payload_for(sender: Sender, recipient: dict, text: str = "hello", subject: str = "hi", signed: bool = True,
                **fields) -> dict:
    if signed:
        return mail_crypto.signed_payload(sender.email, recipient["email"], subject, text, sender.seed_hex, **fields)
    p = {"from": sender.email, "to": recipient["email"], "subject": subject, "text": text,
         "received_at_ms": fields.pop("received_at_ms", 1700000000000)}
    p.update(fields)
    return mail_crypto.ordered(p)


def queue(service, recipient: dict, payload: dict | bytes, verified_from: str, *, sealed_for: str | None = None,
          seal_as: str | None = None, ephemeral_priv: bytes | None = None, nonce: bytes | None = None,
          tamper=None) -> dict:
    """Seals the payload for the recipient (as the server saw `verified_from`) and queues it."""
    plaintext = payload if isinstance(payload, bytes) else mail_crypto.compact(payload)
    eph, nonce_hex, ciphertext = mail_crypto.seal(plaintext, sealed_for or recipient["pubkey_hex"],
                                                  seal_as if seal_as is not None else verified_from,
                                                  ephemeral_priv=ephemeral_priv, nonce=nonce)
    if tamper is not None:
        eph, nonce_hex, ciphertext = tamper(eph, nonce_hex, ciphertext)
    box = service.mailboxes[recipient["id"]]
    return service.enqueue(box, eph, nonce_hex, ciphertext, verified_from)


def mail_file_bytes(payload: dict, received_at_ms: int) -> bytes:
    """The mail file as the receiver writes it: the payload with signed_at_ms (when signed) and the
    server's time, indented by two spaces, no final line feed."""
    stored = dict(payload)
    if "sender_ed25519_pubkey" in stored:
        stored["signed_at_ms"] = stored["received_at_ms"]
    stored["received_at_ms"] = received_at_ms
    return json.dumps(mail_crypto.ordered(stored), indent=2, ensure_ascii=False).encode()


def inbox_dir(zuvek) -> Path:
    return Path(os.path.realpath(zuvek.cwd)) / ".zuvek" / "inbox"


def mail_files(zuvek) -> list[Path]:
    directory = inbox_dir(zuvek)
    return sorted(p for p in directory.glob("mail-*.json")) if directory.exists() else []


def stored_payload(payload: dict, received_at_ms: int) -> dict:
    return json.loads(mail_file_bytes(payload, received_at_ms))


def run_until(zuvek, seen, *args, timeout: float = 10, env: dict | None = None, server: bool = True, stdin=None):
    """Starts the program (with `env` and `server` as for `zuvek.run`), waits until `seen()` holds,
    then sends it SIGTERM. Gives its exit status, standard output and error and the seconds from the
    signal to its end; a program still running `timeout` seconds after the signal is killed with its
    hooks and fails the test. `stdin` is passed to Popen (None: this process's own)."""
    process = subprocess.Popen([zuvek.binary, *args], cwd=zuvek.cwd, env=zuvek.env(env, server), stdin=stdin,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        give_up = time.monotonic() + 10
        while not seen() and time.monotonic() < give_up:
            time.sleep(0.01)
        assert seen()
        time.sleep(0.05)
        stopped_at = time.monotonic()
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out.decode(), err.decode(), time.monotonic() - stopped_at
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
