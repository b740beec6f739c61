"""Identity files for the front's end-to-end tests, written as the program writes them."""
import json
import os
import secrets
from pathlib import Path

IDENTITY_KEYS = ("prefix", "privkey_hex", "pubkey_hex", "key_id", "ed25519_pubkey_hex", "ticket", "id", "email",
                 "token", "allow_list")


def identity_record(**fields) -> dict:
    ed = secrets.token_hex(32)
    record = {"prefix": "agent", "privkey_hex": secrets.token_hex(32), "pubkey_hex": secrets.token_hex(32),
              "key_id": ed[:16], "ed25519_pubkey_hex": ed, "ticket": None, "id": None, "email": None,
              "token": None, "allow_list": None}
    record.update(fields)
    return record


def ready_record(box, **fields) -> dict:
    account = {"id": box.id, "email": box.email, "token": box.token, "allow_list": [f"@{box.email.split('@')[1]}"]}
    return identity_record(**{**account, **fields})


def write_identity(path: Path, record: dict) -> Path:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(record, indent=2))
    return path


def default_config(zuvek) -> Path:
    """The config path a run in zuvek.cwd uses by default, as the program resolves it."""
    return Path(os.path.realpath(zuvek.cwd)) / ".zuvek" / "identity.json"


def failure(message: str) -> str:
    """The failure line of a plain message that needs no escapes."""
    return f'Error: "{message}"\n'
