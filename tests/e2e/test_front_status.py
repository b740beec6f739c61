"""`status` over every state of identity.json, with secrets masked unless --reveal is given."""
import json

import pytest

from front_support import default_config, failure, identity_record, ready_record, write_identity

REDACTED = "<redacted: pass --reveal to show>"
STATUS_KEYS = ["allow_list", "ed25519_pubkey_hex", "email", "key_id", "prefix", "privkey_hex", "pubkey_hex",
               "ticket", "token"]


def test_missing_identity(zuvek):
    outcome = zuvek.run("status")
    config = default_config(zuvek)
    assert (outcome.stdout, outcome.status) == ("", 1)
    assert outcome.stderr == failure(f"identity not initialized at '{config}' (source=cwd; run `zuvek init` or pass "
                                     "`--config <path>`)")


def damaged(config, reason):
    return failure(f"cannot verify identity: config '{config}' (source=cwd) is unreadable/corrupted ({reason}); "
                   "actual mailbox cannot be read")


DAMAGED = [
    (b"{}", "corrupted identity.json at '{path}': missing field `prefix` at line 1 column 2"),
    (b"\xef\xbb\xbf{}", "corrupted identity.json at '{path}': expected value at line 1 column 1"),
    (b'{"prefix": "a", "privkey_hex": "00", "pubkey_hex": "00", "id": 1, "id": 2}',
     "corrupted identity.json at '{path}': duplicate field `id` at line 1 column 70"),
    (b'{"prefix": "a", "privkey_hex": "00", "pubkey_hex": "00"} x',
     "corrupted identity.json at '{path}': trailing characters at line 1 column 58"),
    (b"{\"prefix\": \"\xff\"}", "failed to read identity file '{path}': stream did not contain valid UTF-8"),
    (json.dumps(identity_record(id=0, email="a@mail.zuvek.example", token="t")).encode(),
     "invalid mailbox id=0 in identity"),
    (json.dumps(identity_record(id=3, email="no-at-sign", token="t")).encode(),
     "invalid local mailbox email address in identity"),
]


@pytest.mark.parametrize("content,reason", DAMAGED)
def test_damaged_identity_is_refused_and_left_as_it_was(zuvek, content, reason):
    config = default_config(zuvek)
    config.parent.mkdir(parents=True)
    config.write_bytes(content)
    outcome = zuvek.run("status", "--reveal")
    assert (outcome.stdout, outcome.status) == ("", 1)
    assert outcome.stderr == damaged(config, reason.format(path=config))
    assert config.read_bytes() == content


def test_a_directory_at_the_config_path_is_unreadable(zuvek):
    config = default_config(zuvek)
    config.mkdir(parents=True)
    outcome = zuvek.run("status")
    assert outcome.status == 1
    assert outcome.stderr == damaged(config, f"failed to read identity file '{config}': Is a directory (os error 21)")


def test_pending_identity_shows_its_ticket_and_null_account(zuvek):
    service = zuvek.service
    box = service.add_mailbox("agent")
    service.tickets["tkt_front"] = [box.id, 1000]  # still pending however often it is claimed
    record = identity_record(ticket="tkt_front", reg_auth_mode="anonymous", pending_team_role="lead",
                             pending_team_card={"role": "lead"}, pending_team_only=True)
    config = write_identity(default_config(zuvek), record)
    before = config.read_bytes()
    outcome = zuvek.run("status")
    assert (outcome.stderr, outcome.status) == ("", 0)
    assert outcome.stdout == json.dumps({
        "allow_list": None, "ed25519_pubkey_hex": record["ed25519_pubkey_hex"], "email": None,
        "key_id": record["key_id"], "prefix": "agent", "privkey_hex": REDACTED, "pubkey_hex": record["pubkey_hex"],
        "ticket": "tkt_front", "token": None}, indent=2) + "\n"
    assert config.read_bytes() == before


def test_ready_identity_masks_its_secrets_unless_revealed(zuvek):
    box = zuvek.service.add_mailbox("agent")
    # Keys in another order, the account id and the pending settings are never shown.
    record = ready_record(box, allow_list=["@mail.zuvek.example", "boss@example.com"], pending_team_only=False)
    config = write_identity(default_config(zuvek), dict(reversed(list(record.items()))))

    masked = zuvek.run("status")
    assert (masked.stderr, masked.status) == ("", 0)
    assert masked.stdout == (
        "{\n"
        '  "allow_list": [\n'
        '    "@mail.zuvek.example",\n'
        '    "boss@example.com"\n'
        "  ],\n"
        f'  "ed25519_pubkey_hex": "{record["ed25519_pubkey_hex"]}",\n'
        f'  "email": "{box.email}",\n'
        f'  "key_id": "{record["key_id"]}",\n'
        '  "prefix": "agent",\n'
        f'  "privkey_hex": "{REDACTED}",\n'
        f'  "pubkey_hex": "{record["pubkey_hex"]}",\n'
        f'  "token": "{REDACTED}"\n'
        "}\n")
    assert record["privkey_hex"] not in masked.stdout and box.token not in masked.stdout

    revealed = zuvek.run("status", "--reveal", "--config", str(config))
    shown = revealed.json()
    assert revealed.status == 0 and list(shown) == [k for k in STATUS_KEYS if k != "ticket"]
    assert (shown["privkey_hex"], shown["token"]) == (record["privkey_hex"], box.token)


def test_reveal_shows_a_missing_token_as_null(zuvek):
    record = identity_record(ticket="tkt_none")
    zuvek.service.tickets["tkt_none"] = [zuvek.service.add_mailbox("agent").id, 1000]
    write_identity(default_config(zuvek), record)
    shown = zuvek.run("status", "--reveal").json()
    assert (shown["token"], shown["privkey_hex"], shown["ticket"]) == (None, record["privkey_hex"], "tkt_none")
