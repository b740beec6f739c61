"""Helpers shared by the account tests: identity files as the program writes them."""
from __future__ import annotations

import json
import os
from pathlib import Path

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

READY_KEYS = ["prefix", "privkey_hex", "pubkey_hex", "key_id", "ed25519_pubkey_hex", "ticket", "id", "email",
              "token", "allow_list"]


def config_path(zuvek) -> Path:
    return zuvek.cwd / ".zuvek" / "identity.json"


def read_pairs(path: Path) -> list:
    """The identity file's members as (key, value) pairs, in file order."""
    return json.loads(path.read_text(), object_pairs_hook=lambda pairs: pairs)


def read_identity(path: Path) -> dict:
    return json.loads(path.read_text())


def keys_of(privkey_hex: str) -> dict:
    """The public texts of a private key as the program derives them."""
    secret = bytes.fromhex(privkey_hex)
    x = X25519PrivateKey.from_private_bytes(secret).public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
    ed = Ed25519PrivateKey.from_private_bytes(secret).public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
    return {"pubkey_hex": x.hex(), "ed25519_pubkey_hex": ed.hex(), "key_id": ed.hex()[:16]}


def render_identity(record: dict) -> str:
    """identity.json as the program renders it (pretty, fixed key order, no final line feed)."""
    order = ["prefix", "privkey_hex", "pubkey_hex", "key_id", "ed25519_pubkey_hex", "ticket", "reg_auth_mode",
             "pending_team_only", "pending_team_role", "pending_team_card", "id", "email", "token", "allow_list"]
    optional = {"reg_auth_mode", "pending_team_only", "pending_team_role", "pending_team_card"}
    ordered = {k: record.get(k) for k in order if k in record or k not in optional}
    return json.dumps(ordered, indent=2)


def write_identity(path: Path, record: dict) -> None:
    path.parent.mkdir(parents=True, exist_ok=True, mode=0o700)
    path.write_text(render_identity(record))
    path.chmod(0o600)


def pending_identity(prefix: str = "agent", mode: str | None = "anonymous", ticket: str | None = None) -> dict:
    """A pending record with real keys, as a registration answered 202 leaves it."""
    secret = os.urandom(32).hex()
    record = {"prefix": prefix, "privkey_hex": secret, **keys_of(secret), "ticket": ticket, "id": None,
              "email": None, "token": None, "allow_list": ["@mail.zuvek.example"]}
    if mode is not None:
        record["reg_auth_mode"] = mode
    return record


def ready_identity(service, prefix: str = "agent", team: str | None = None) -> dict:
    """A ready record whose mailbox exists on the service."""
    record = pending_identity(prefix, mode=None)
    box = service.add_mailbox(prefix, pubkey=record["pubkey_hex"], team=team)
    record.update({"id": box.id, "email": box.email, "token": box.token, "allow_list": list(box.whitelist)})
    return record


def compact(value) -> str:
    return json.dumps(value, separators=(",", ":"))


def error_line(message: str) -> str:
    return "Error: " + json.dumps(message, ensure_ascii=False) + "\n"
