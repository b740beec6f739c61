"""`send` to one address of the service: the sealed message as an independent opener reads it, the key
lookup, pins, the size limit, the thread-field checks, ZUVEK_REQUIRE_NEXT and the last-activity marker."""
import json
import time

import pytest

from mailservice import Reply
from messaging_support import (config_path, error_line, mail_crypto, opened, peer, read_pins, send_json,
                               setup_sender, write_pins)

LOW_ORDER_KEYS = ["00" * 32, "01" + "00" * 31,
                  "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"]


def exact(value: dict) -> str:
    return json.dumps(dict(sorted(value.items())), separators=(",", ":"), ensure_ascii=False) + "\n"


def marker(zuvek):
    return config_path(zuvek).parent / ".identity.last_activity_ms"


def test_sealed_send_opens_independently_and_reports_exactly(zuvek, mail_service):
    me = setup_sender(zuvek, mail_service)
    box, rec = peer(mail_service)
    before = int(time.time() * 1000)
    done = zuvek.run("send", "--to", f"  <{box.email.upper()}>> ", "--subject", "Grüße", "--body", "line\r\nzwei",
                     "--next", " Done ")
    assert done.status == 0, done.stderr
    posted = mail_service.requests_to("POST /v1/send/{id}")[0]
    assert list(posted.json()) == ["ciphertext_b64", "ephemeral_pubkey", "nonce", "to"]
    assert posted.header("Authorization") == "Bearer " + me["token"]
    lookup = mail_service.requests_to("GET /v1/pubkey/{id}")[0]
    assert lookup.target == f"/v1/pubkey/{me['id']}?to={box.email}"
    plain, payload = opened(mail_service, box, rec)
    assert plain == mail_crypto.compact(payload)
    assert list(payload) == ["from", "to", "subject", "text", "received_at_ms", "sender_ed25519_pubkey",
                             "sender_signature", "message_id", "sender_v3_signature", "next", "sender_v4_signature"]
    assert (payload["from"], payload["to"]) == (me["email"], box.email)
    assert (payload["subject"], payload["text"], payload["next"]) == ("Grüße", "line\r\nzwei", "done")
    assert before <= payload["received_at_ms"] <= int(time.time() * 1000)
    resigned = mail_crypto.signed_payload(payload["from"], payload["to"], payload["subject"], payload["text"],
                                          me["privkey_hex"], payload["received_at_ms"],
                                          message_id=payload["message_id"], next="done")
    assert resigned == payload  # every signature verifies (Ed25519 is deterministic)
    assert done.stdout == exact({"cc_reason": "no_eligible_cc_owner_returned", "cc_status": "skipped",
                                 "from": me["email"], "message_id": payload["message_id"], "msg_id": 1,
                                 "next": "done", "status": "queued", "subject": "Grüße",
                                 "to": f"  <{box.email.upper()}>> "})
    assert read_pins(zuvek) == {box.email: rec["pubkey_hex"]}
    assert before <= int(marker(zuvek).read_text()) <= int(time.time() * 1000)


def test_plus_address_lookup_survives_query_decoding(zuvek, mail_service):
    setup_sender(zuvek, mail_service)
    box, rec = peer(mail_service, "bob+tag")
    done = zuvek.run("send", "--to", box.email, "--body", "x")
    assert done.status == 0, done.stderr
    assert "?to=" + box.email.replace("+", "%2B") in mail_service.requests_to("GET /v1/pubkey/{id}")[0].target
    assert opened(mail_service, box, rec)[1]["to"] == box.email


def test_size_limit_at_exactly_the_limit_and_one_over(zuvek, mail_service):
    setup_sender(zuvek, mail_service)
    box, rec = peer(mail_service)
    args = ("send", "--to", box.email, "--subject", "s", "--body", "b" * 500)
    assert zuvek.run(*args).status == 0
    size = len(opened(mail_service, box, rec)[0])
    box.max_msg_bytes = size
    assert zuvek.run(*args).status == 0
    assert len(opened(mail_service, box, rec)[0]) == size
    for limit in (size - 1, 0):
        box.max_msg_bytes = limit
        refused = zuvek.run(*args)
        assert refused.stderr == error_line(f"message exceeds recipient size limit ({limit} bytes)")
    assert len(mail_service.requests_to("POST /v1/send/{id}")) == 2


@pytest.mark.parametrize("key, message", [
    ("ab" * 31, "invalid 32-byte recipient pubkey from server"),
    ("abc", "Odd number of digits"),
    ("zz" + "ab" * 31, "Invalid character 'z' at position 0"),
] + [(key, "encryption failed") for key in LOW_ORDER_KEYS])
def test_bad_lookup_key_is_refused_and_never_pinned(zuvek, mail_service, key, message):
    setup_sender(zuvek, mail_service)
    box, rec = peer(mail_service)
    real = box.pubkey
    box.pubkey = key
    refused = zuvek.run("send", "--to", box.email, "--body", "x")
    assert refused.stderr == error_line(message)
    assert read_pins(zuvek) == {}
    assert mail_service.requests_to("POST /v1/send/{id}") == []
    box.pubkey = real  # the real key is still accepted afterwards
    assert zuvek.run("send", "--to", box.email, "--body", "x").status == 0
    assert read_pins(zuvek) == {box.email: real}


def test_key_other_than_the_pin_is_refused(zuvek, mail_service):
    setup_sender(zuvek, mail_service)
    box, _ = peer(mail_service)
    pinned = "cd" * 32
    write_pins(zuvek, {box.email: pinned})
    refused = zuvek.run("send", "--to", box.email, "--body", "x")
    assert refused.stderr == error_line(
        f"TOFU key mismatch for '{box.email}': pinned={pinned}, received={box.pubkey} "
        "(refusing potential MITM key substitution)")
    assert mail_service.requests_to("POST /v1/send/{id}") == []
    assert not marker(zuvek).exists()


def test_lookup_and_post_refusals(zuvek, mail_service):
    me = setup_sender(zuvek, mail_service)
    box, _ = peer(mail_service)
    config = str(config_path(zuvek))
    unknown = zuvek.run("send", "--to", "nobody@mail.zuvek.example", "--body", "x")
    assert unknown.stderr == error_line(
        f"send failed (404) [from={me['email']}, to=nobody@mail.zuvek.example, config={config}]: "
        '{"error":"recipient not found: nobody@mail.zuvek.example"}')
    mail_service.push("GET /v1/pubkey/{id}", Reply(200, {"pubkey": box.pubkey, "sender_email": me["email"],
                                                       "max_msg_bytes": 100, "to": "other@mail.zuvek.example"}))
    mismatch = zuvek.run("send", "--to", box.email, "--body", "x")
    assert mismatch.stderr == error_line(
        f"server pubkey response recipient mismatch: requested '{box.email}', got 'other@mail.zuvek.example'")
    mail_service.push("GET /v1/pubkey/{id}", Reply(200, {"pubkey": box.pubkey, "sender_email": " EVE@x ",
                                                       "max_msg_bytes": 100, "to": box.email.upper()}))
    sender = zuvek.run("send", "--to", box.email, "--body", "x")
    assert sender.stderr == error_line("server pubkey response sender_email mismatch: got 'eve@x'")
    mail_service.push_recipient(box.email, Reply(500, "down  "))
    failed = zuvek.run("send", "--to", box.email, "--body", "x")
    assert failed.stderr == error_line(f"send failed (500) [from={me['email']}, to={box.email}, config={config}]: down  ")
    mail_service.push_recipient(box.email, Reply(200, "not json"))
    unreadable = zuvek.run("send", "--to", box.email, "--body", "x")
    assert unreadable.status == 1 and unreadable.stderr.startswith("Error: ")
    assert not marker(zuvek).exists()


def test_empty_from_in_the_reply_falls_back_to_the_identity(zuvek, mail_service):
    me = setup_sender(zuvek, mail_service)
    box, _ = peer(mail_service)
    mail_service.push_recipient(box.email, Reply(200, {"status": "queued", "msg_id": 9}))
    assert send_json(zuvek.run("send", "--to", box.email))["from"] == me["email"]


@pytest.mark.parametrize("args, message", [
    (["--to", "<<>>"], "invalid recipient email address"),
    (["--to", "bob at example"], "invalid recipient email address"),
    (["--to", "bob@exa$mple.com"], "invalid recipient email address"),
    (["--to", "@-team"], "invalid @team or @role handle (expected `@team`, `@<prefix>`, or `@<prefix-tag>`)"),
    (["--to", "@" + "a" * 65], "invalid @team or @role handle (expected `@team`, `@<prefix>`, or `@<prefix-tag>`)"),
    (["--to", "@a_b"], "invalid @team or @role handle (expected `@team`, `@<prefix>`, or `@<prefix-tag>`)"),
])
def test_recipient_forms_refused(zuvek, mail_service, args, message):
    setup_sender(zuvek, mail_service)
    assert zuvek.run("send", *args, "--body", "x").stderr == error_line(message)
    assert mail_service.requests_to("POST /v1/send/{id}") == []


REQUIRE = ("missing --next <continue|handoff|blocked|done|fyi> (required because ZUVEK_REQUIRE_NEXT=1; receipts "
           "--seen/--accept and external SMTP are exempt)")


@pytest.mark.parametrize("value, to, extra, refused", [
    ("1", "service", [], True),
    (" YES ", "service", [], True),
    ("on", "team", [], True),
    ("true", "service", ["--next", "fyi"], False),
    ("1", "external", [], False),
    ("no", "service", [], False),
])
def test_require_next(zuvek, mail_service, value, to, extra, refused):
    setup_sender(zuvek, mail_service, team="core")
    box, _ = peer(mail_service, team="core")
    target = {"service": box.email, "team": "@bob", "external": "someone@example.com"}[to]
    done = zuvek.run("send", "--to", target, "--body", "x", *extra, env={"ZUVEK_REQUIRE_NEXT": value})
    if refused:
        assert done.stderr == error_line(REQUIRE)
        # after the ticket claim, before the lookup or the directory
        assert [r.route for r in mail_service.api_requests()] == []
    else:
        assert done.status == 0, done.stderr


def test_marker_is_written_after_a_send_and_never_after_team(zuvek, mail_service):
    setup_sender(zuvek, mail_service, team="core")
    peer(mail_service, team="core")
    assert send_json(zuvek.run("send", "--to", "@team", "--body", "x"))["sent_count"] == 1
    assert not marker(zuvek).exists()
    assert send_json(zuvek.run("send", "--to", "@bob", "--body", "x"))["handle"] == "@bob"
    assert marker(zuvek).exists()
