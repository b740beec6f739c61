"""Mailboxes, pins and mail files for the messaging tests, written as the program writes them."""
from __future__ import annotations

import json
import os
import resource
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import mail_crypto  # noqa: E402
from account_identity import config_path, error_line, ready_identity, write_identity  # noqa: E402,F401


def setup_sender(zuvek, service, prefix: str = "alice", team: str | None = None) -> dict:
    """A ready identity of the program, with its mailbox on the service."""
    record = ready_identity(service, prefix, team=team)
    write_identity(config_path(zuvek), record)
    return record


def peer(service, prefix: str = "bob", team: str | None = None):
    """Another mailbox of the service and its identity record (keys included)."""
    record = ready_identity(service, prefix, team=team)
    return service.mailboxes[record["id"]], record


def opened(service, box, record) -> tuple[bytes, dict]:
    """The plaintext and payload of the oldest message queued for box, opened independently."""
    message = box.queue.pop(0)
    plain = mail_crypto.open_sealed(message["ephemeral_pubkey"], message["nonce"], message["ciphertext_b64"],
                                    record["privkey_hex"], message["verified_from"])
    return plain, json.loads(plain)


def pins_path(zuvek) -> Path:
    return config_path(zuvek).parent / "known_peers.json"


def read_pins(zuvek) -> dict:
    path = pins_path(zuvek)
    return json.loads(path.read_text()) if path.exists() else {}


def write_pins(zuvek, pins: dict) -> None:
    pins_path(zuvek).write_text(json.dumps(dict(sorted(pins.items())), indent=2))


def send_json(outcome) -> dict:
    assert outcome.status == 0, outcome.stderr
    assert outcome.stdout.endswith("\n") and outcome.stdout.count("\n") == 1
    return json.loads(outcome.stdout)


def write_mail(inbox: Path, payload: dict, msg_id: int = 1, name: str | None = None) -> Path:
    """A mail file as the receiving side stores it (indented payload)."""
    inbox.mkdir(parents=True, exist_ok=True, mode=0o700)
    path = inbox / (name or f"mail-{payload['received_at_ms']}-id{msg_id}.json")
    path.write_text(json.dumps(mail_crypto.ordered(payload), indent=2, ensure_ascii=False))
    return path


def huge_mail(inbox: Path, name: str = "mail-9999999999999-id9.json") -> Path:
    """A mail file of 3 GiB that takes no disk: a sparse file of zeros."""
    inbox.mkdir(parents=True, exist_ok=True, mode=0o700)
    path = inbox / name
    with open(path, "wb") as f:
        os.truncate(f.fileno(), 3 << 30)
    return path


def run_in_1_gib(zuvek, *args: str):
    """zuvek.run under an address-space limit of 1 GiB, which a whole read of a huge mail file exceeds."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

    from conftest import Outcome
    done = subprocess.run([zuvek.binary, *args], capture_output=True, timeout=120, cwd=zuvek.cwd, env=zuvek.env(),
                          preexec_fn=limit)
    return Outcome(done.stdout.decode(), done.stderr.decode(), done.returncode)


CANARY = "MeSsAgEcAnArY" * 4


def preload(zuvek, report: Path) -> dict:
    """The environment that makes every free() of the program report a block still holding CANARY."""
    library = Path(zuvek.binary).resolve().parent / "libcanary_free.so"
    if not library.exists():
        pytest.skip(f"{library} is not built")
    return {"LD_PRELOAD": str(library), "ZUVEK_CANARY": CANARY, "ZUVEK_CANARY_REPORT": str(report)}
