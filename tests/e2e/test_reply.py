"""`reply`: answering a stored message, the answer's recipient, subject and thread fields, and receipts with
every refusal that protects them (wrong mailbox, cc copy, receipt, no id, edited file, unpinned sender)."""
import json
import time

import pytest

from messaging_support import (config_path, error_line, huge_mail, mail_crypto, opened, peer, run_in_1_gib, send_json,
                               setup_sender, write_mail, write_pins)

MSG_ID = "msg_" + "a1" * 16


@pytest.fixture
def stored(zuvek, mail_service):
    """Alice's identity; Bob's mailbox; one message from Bob in Alice's inbox, with Bob's signing key pinned."""
    me = setup_sender(zuvek, mail_service)
    box, rec = peer(mail_service)
    inbox = config_path(zuvek).parent / "inbox"

    def store(subject="hello", name=None, signed_at=True, **optional):
        t = int(time.time() * 1000) - 60_000
        payload = mail_crypto.signed_payload(box.email, me["email"], subject, "question?", rec["privkey_hex"], t,
                                             **optional)
        if signed_at:
            payload = dict(payload, received_at_ms=t + 5, signed_at_ms=t)
        return write_mail(inbox, payload, name=name)

    write_pins(zuvek, {"ed25519:" + box.email: rec["ed25519_pubkey_hex"]})
    return me, box, rec, inbox, store


def test_reply_goes_sealed_to_the_sender_with_the_thread(zuvek, mail_service, stored):
    me, box, rec, inbox, store = stored
    store(message_id=MSG_ID)
    report = send_json(zuvek.run("reply", "--body", "answer", "--next", "HANDOFF"))
    _, payload = opened(mail_service, box, rec)
    assert (payload["to"], payload["subject"], payload["text"]) == (box.email, "Re: hello", "answer")
    assert (payload["in_reply_to"], payload["next"]) == (MSG_ID, "handoff")
    assert report["in_reply_to"] == MSG_ID and report["to"] == box.email and report["subject"] == "Re: hello"


@pytest.mark.parametrize("subject, args, expected", [
    ("RE: plan", [], "RE: plan"),
    (" re: plan", [], "Re:  re: plan"),
    ("plan", ["--subject", ""], ""),
    ("plan", ["--subject", "own"], "own"),
])
def test_reply_subject(zuvek, mail_service, stored, subject, args, expected):
    _, box, rec, _, store = stored
    store(subject=subject)
    assert send_json(zuvek.run("reply", "--body", "x", *args))["subject"] == expected
    payload = opened(mail_service, box, rec)[1]
    assert "in_reply_to" not in payload  # the target carried no message id


@pytest.mark.parametrize("receipt", ["--seen", "--accept"])
def test_receipt_is_sent_with_an_empty_text(zuvek, mail_service, stored, receipt):
    _, box, rec, _, store = stored
    store(message_id=MSG_ID, next="done")
    report = send_json(zuvek.run("reply", receipt))
    payload = opened(mail_service, box, rec)[1]
    word = "seen" if receipt == "--seen" else "accepted"
    assert (payload["receipt"], payload["in_reply_to"], payload["text"]) == (word, MSG_ID, "")
    assert "next" not in payload and report["receipt"] == word


RECEIPT = "cannot attach --seen/--accept receipt: "


def test_receipt_refusals(zuvek, mail_service, stored):
    me, box, rec, inbox, store = stored
    other = "carol-t9@mail.zuvek.example"
    cases = [
        (dict(message_id=MSG_ID, to=other), None,
         f"cannot send --seen/--accept receipt: target message recipient '{other}' does not match current mailbox "
         f"'{me['email']}' (recipient 'to' address does not match this mailbox)"),
        (dict(message_id=MSG_ID, cc_to=other), None,
         "cannot send --seen/--accept receipt for a CC copy (only the direct recipient can acknowledge)"),
        (dict(message_id=MSG_ID, receipt="seen", in_reply_to="msg_" + "b2" * 16), None,
         "cannot attach --seen/--accept to a message that already carries a receipt (send a normal reply with --body "
         "instead)"),
        (dict(), None, RECEIPT + "target message has no logical message_id (sent by legacy client or external SMTP); "
                       "send a normal reply with --body instead"),
        (dict(message_id="msg_ABC"), None, RECEIPT + "target message has invalid message_id format"),
        (dict(message_id=MSG_ID), "edit",
         RECEIPT + "target message failed integrity verification (sender Ed25519 v3 signature verification failed)"),
        (dict(message_id=MSG_ID), "unpin",
         RECEIPT + f"sender '{box.email}' has no pinned Ed25519 identity in local trust store (message was not "
                   "received through this mailbox)"),
    ]
    for number, (fields, spoil, message) in enumerate(cases):
        for old in inbox.glob("mail-*.json"):
            old.unlink()
        to = fields.pop("to", None)
        if to:
            t = int(time.time() * 1000)
            write_mail(inbox, mail_crypto.signed_payload(box.email, to, "s", "t", rec["privkey_hex"], t, **fields))
        else:
            path = store(**fields)
            if spoil == "edit":
                data = json.loads(path.read_text())
                path.write_text(json.dumps(dict(data, message_id="msg_" + "c3" * 16), indent=2))
        if spoil == "unpin":
            write_pins(zuvek, {})
        done = zuvek.run("reply", "--accept")
        assert done.stderr == error_line(message), number
    assert mail_service.requests_to("POST /v1/send/{id}") == []


def test_option_stage_refusals(zuvek, mail_service, stored):
    _, _, _, inbox, store = stored
    assert zuvek.run("reply", "--body", "x").stderr == error_line(f"no messages found in '{inbox}'")
    relative = zuvek.run("reply", "--body", "x", "--inbox-dir", "./elsewhere")
    assert relative.stderr == error_line("no messages found in './elsewhere'")
    store(message_id=MSG_ID)
    assert zuvek.run("reply").stderr == error_line(
        "missing body (pass --body <text>, --body-file <path>, or pipe via stdin)")
    assert zuvek.run("reply", "--seen", "--accept").stderr == error_line(
        "cannot combine --seen and --accept (--accept already implies seen)")
    assert zuvek.run("reply", "--seen", "--next", "done").stderr == error_line(
        "cannot combine --next with --seen/--accept (receipts do not take --next)")
    assert zuvek.run("reply", "--body", "x", "--next", "later").stderr == error_line(
        "invalid --next 'later' (expected one of: continue, handoff, blocked, done, fyi)")
    assert zuvek.run("reply", "nothing-like-it", "--body", "x").stderr == error_line(
        f"message 'nothing-like-it' not found in '{inbox}'")
    assert mail_service.requests_to("POST /v1/send/{id}") == []


def test_a_mail_file_too_large_is_never_read(zuvek, mail_service, stored):
    _, box, rec, inbox, store = stored
    store(subject="small")
    huge = huge_mail(inbox)
    assert send_json(run_in_1_gib(zuvek, "reply", "1", "--body", "x"))["subject"] == "Re: small"
    assert opened(mail_service, box, rec)[1]["text"] == "x"
    too_large = error_line(f"failed to read message file '{huge}': File too large (os error 27)")
    for selector in (huge.name, str(huge)):
        done = run_in_1_gib(zuvek, "reply", selector, "--body", "x")
        assert (done.status, done.stdout, done.stderr) == (1, "", too_large), selector
    assert len(mail_service.requests_to("POST /v1/send/{id}")) == 1  # the refused replies sent nothing


def test_reply_to_an_outside_sender_drops_the_thread(zuvek, mail_service, stored):
    me, _, _, inbox, _ = stored
    payload = {"from": "Someone@Example.com", "to": me["email"], "subject": "offer", "text": "hi",
               "received_at_ms": 1000, "message_id": MSG_ID}
    write_mail(inbox, payload)
    done = zuvek.run("reply", "--body", "no thanks")
    report = send_json(done)
    assert mail_service.outbound[0] == {"subject": "Re: offer", "text": "no thanks", "to": "someone@example.com",
                                        "from": me["email"]}
    assert "message_id" not in report and "in_reply_to" not in report and report["to"] == "Someone@Example.com"
