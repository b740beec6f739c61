"""Team handles: choosing teammates, the checks before anything is posted, one teammate, and @team."""
import json

import pytest

from mailservice import Reply, Reset
from messaging_support import error_line, opened, peer, read_pins, send_json, setup_sender


def team(zuvek, mail_service, *prefixes):
    me = setup_sender(zuvek, mail_service, "alice", team="core")
    return me, [peer(mail_service, p, team="core") for p in prefixes]


@pytest.mark.parametrize("prefixes, handle, expected", [
    (["bob"], "@bob", "bob"),
    (["bob"], "@BOB-T2", "bob"),
    (["bob", "bob"], "@bob-t3", "bob-t3"),
])
def test_one_teammate_by_handle_or_prefix(zuvek, mail_service, prefixes, handle, expected):
    me, mates = team(zuvek, mail_service, *prefixes)
    box, rec = next((b, r) for b, r in mates if b.email.startswith(expected + "-") or b.local_part == expected)
    report = send_json(zuvek.run("send", "--to", handle, "--subject", "s", "--body", "hi"))
    _, payload = opened(mail_service, box, rec)
    assert report == {"cc_reason": "no_eligible_cc_owner_returned", "cc_status": "skipped", "from": me["email"],
                      "handle": handle, "message_id": payload["message_id"], "msg_id": report["msg_id"],
                      "status": "queued", "subject": "s", "to": box.email}
    assert "broadcast" not in payload and payload["text"] == "hi"


def test_routing_refusals(zuvek, mail_service):
    me, mates = team(zuvek, mail_service, "bob", "bob")
    (b2, _), (b3, _) = mates
    cases = [
        ("@bob", f"ambiguous team handle '@bob' matches 2 teammates: @{b2.local_part} (idle), @{b3.local_part} (idle); "
                 f"disambiguate with exact handle (e.g. `--to @{b2.local_part}`)"),
        ("@alice", "no other teammate matches '@alice' (only your own mailbox matches)"),
        ("@carol", f"no teammate matching '@carol' (active teammates: @{b2.local_part}, @{b3.local_part})"),
    ]
    for handle, message in cases:
        assert zuvek.run("send", "--to", handle, "--body", "x").stderr == error_line(message)
    b2.team = b3.team = None
    assert zuvek.run("send", "--to", "@team", "--body", "x").stderr == error_line(
        "no other active teammates found in this team")
    assert zuvek.run("send", "--to", "@bob", "--body", "x").stderr == error_line(
        "no teammate matching '@bob' (no other active teammates in team)")
    mail_service.mailboxes[me["id"]].team = None
    assert zuvek.run("send", "--to", "@team", "--body", "x").stderr == error_line(
        'team routing failed (404): {"error":"not a team member"}')
    assert mail_service.requests_to("POST /v1/send/{id}") == []


def test_directory_self_email_must_be_the_identity(zuvek, mail_service):
    me, _ = team(zuvek, mail_service, "bob")
    directory = mail_service.directory_body(mail_service.mailboxes[me["id"]])
    mail_service.push("GET /v1/team/{id}", Reply(200, dict(directory, self_email="  ")),
                      Reply(200, dict(directory, self_email="eve@mail.zuvek.example")),
                      Reply(200, dict(directory, self_email=f" {me['email'].upper()} ")))
    assert zuvek.run("send", "--to", "@bob", "--body", "x").stderr == error_line(
        "server team directory returned empty self_email")
    assert zuvek.run("send", "--to", "@bob", "--body", "x").stderr == error_line(
        f"server team directory self_email mismatch: expected '{me['email']}', got 'eve@mail.zuvek.example'")
    assert zuvek.run("send", "--to", "@bob", "--body", "x").status == 0


@pytest.mark.parametrize("spoil, message, pinned", [
    (lambda box: setattr(box, "email", "carl@elsewhere.example"),
     "refusing team E2EE send to non-platform domain 'carl@elsewhere.example' (fail-closed)", False),
    (lambda box: setattr(box, "email", "@mail.zuvek.example"),
     "invalid teammate email address '@mail.zuvek.example' in directory", False),
    (lambda box: setattr(box, "pubkey", "ab" * 31), "invalid 32-byte teammate pubkey from server", False),
    (lambda box: setattr(box, "pubkey", "01" + "00" * 31), "encryption failed", False),
    (lambda box: setattr(box, "max_msg_bytes", 10), "message exceeds recipient '{}' size limit (10 bytes)", True),
])
def test_a_bad_teammate_stops_the_broadcast_before_any_post(zuvek, mail_service, spoil, message, pinned):
    _, mates = team(zuvek, mail_service, "bob", "carl", "dave")
    third = mates[1][0]
    spoil(third)
    refused = zuvek.run("send", "--to", "@team", "--body", "x")
    assert refused.stderr == error_line(message.format(third.email))
    assert mail_service.requests_to("POST /v1/send/{id}") == []
    pins = read_pins(zuvek)
    assert mates[0][0].email in pins and (third.email in pins) == pinned and mates[2][0].email not in pins


def test_broadcast_with_a_partial_failure(zuvek, mail_service):
    me, mates = team(zuvek, mail_service, "bob", "carl", "dave")
    (b, br), (c, _), (d, dr) = mates
    d.max_msg_bytes = 0  # taken as 65536
    mail_service.push_recipient(c.email, Reply(403, {"error": "blocked"}))
    mail_service.push_recipient(d.email, Reply(200, ""))
    done = zuvek.run("send", "--to", "@TEAM", "--subject", "all", "--body", "hello")
    report = send_json(done)
    _, first = opened(mail_service, b, br)
    _, last = opened(mail_service, d, dr) if d.queue else (None, None)
    assert done.stdout == json.dumps({
        "broadcast": True, "cc_reason": "team_broadcast_no_extra_cc", "cc_status": "not_applicable",
        "deliveries": [{"msg_id": report["deliveries"][0]["msg_id"], "status": "queued", "to": b.email},
                       {"code": 403, "error": '{"error":"blocked"}', "status": "error", "to": c.email},
                       {"status": "queued", "to": d.email}],
        "failed_count": 1, "from": me["email"], "message_id": first["message_id"], "sent_count": 2,
        "status": "partial", "subject": "all", "team_name": "core", "to": "@team"}, separators=(",", ":")) + "\n"
    assert first["broadcast"] is True and "sender_v4_signature" in first
    posted = [r.json()["to"] for r in mail_service.requests_to("POST /v1/send/{id}")]
    assert posted == [b.email, c.email, d.email]


def test_broadcast_that_fails_everywhere(zuvek, mail_service):
    _, mates = team(zuvek, mail_service, "bob", "carl")
    (b, _), (c, _) = mates
    mail_service.push_recipient(b.email, Reply(500, " busy \n"))
    mail_service.push_recipient(c.email, Reset(), Reset(), Reset())
    done = zuvek.run("send", "--to", "@team", "--body", "x")
    prefix = "team broadcast failed for all 2 recipients: "
    text = json.loads(done.stderr[len("Error: "):])
    assert text.startswith(prefix)
    entries = json.loads(text[len(prefix):])
    assert entries[0] == {"code": 500, "error": "busy", "status": "error", "to": b.email}
    assert entries[1]["status"] == "error" and entries[1]["to"] == c.email and entries[1]["error"]
