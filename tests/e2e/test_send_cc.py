"""The copy for the account's cc owner: when it is made, what it holds, and every outcome it reports."""
import json

import pytest

from mailservice import Close, Reply
from messaging_support import config_path, opened, peer, read_pins, send_json, setup_sender, write_pins


@pytest.fixture
def roads(zuvek, mail_service):
    """A sender and a recipient in team "core", and the team's cc owner (a mailbox of its own)."""
    setup_sender(zuvek, mail_service, team="core")
    box, rec = peer(mail_service, "bob", team="core")
    owner, owner_rec = peer(mail_service, "boss")
    info = {"mailbox_id": owner.id, "email": f"  {owner.email.upper()} ", "pubkey": owner.pubkey,
            "can_accept_cc": True}
    mail_service.team_cc_owner["core"] = info
    return box, rec, owner, owner_rec, info


def cc_keys(report: dict) -> dict:
    return {k: v for k, v in report.items() if k.startswith("cc_")}


@pytest.mark.parametrize("to", ["address", "handle"])
def test_copy_is_sealed_for_the_owner_and_queued(zuvek, mail_service, roads, to):
    box, rec, owner, owner_rec, _ = roads
    subject = "ß" * 300
    report = send_json(zuvek.run("send", "--to", box.email if to == "address" else "@bob", "--subject", subject,
                                 "--body", "text", "--next", "fyi"))
    copy_post = [r for r in mail_service.requests_to("POST /v1/send/{id}") if r.json()["to"] == owner.email][0]
    assert list(copy_post.json()) == ["ciphertext_b64", "ephemeral_pubkey", "is_cc", "nonce", "to"]
    assert copy_post.json()["is_cc"] is True
    copy_msg_id = owner.queue[0]["msg_id"]
    _, message = opened(mail_service, box, rec)
    _, copy = opened(mail_service, owner, owner_rec)
    assert (copy["to"], copy["cc_to"], copy["from"]) == (owner.email, box.email, message["from"])
    assert copy["subject"] == "ß" * 256 and message["subject"] == "ß" * 256
    assert copy["message_id"] == message["message_id"] == report["message_id"]
    assert copy["next"] == "fyi" and "sender_v4_signature" in copy
    assert report["subject"] == subject
    assert cc_keys(report) == {"cc_status": "queued", "cc_owner": owner.email,
                               "cc_msg_id": copy_msg_id}
    assert read_pins(zuvek)[owner.email] == owner.pubkey


def no_copy(mail_service, owner):
    return all(r.json()["to"] != owner.email for r in mail_service.requests_to("POST /v1/send/{id}"))


@pytest.mark.parametrize("change, outcome", [
    (lambda info, box: info.update(email=f" {box.email.upper()} "),
     lambda owner, box: {"cc_status": "skipped", "cc_owner": box.email, "cc_reason": "recipient_is_cc_owner"}),
    (lambda info, box: info.update(can_accept_cc=False),
     lambda owner, box: {"cc_status": "skipped", "cc_owner": owner.email, "cc_reason": "owner_cannot_accept_cc"}),
    (lambda info, box: info.update(pubkey="ab" * 31),
     lambda owner, box: {"cc_status": "failed", "cc_owner": owner.email, "cc_reason": "invalid_cc_owner_pubkey"}),
    (lambda info, box: info.update(pubkey="00" * 32),
     lambda owner, box: {"cc_status": "failed", "cc_owner": owner.email,
                         "cc_reason": "seal_error: encryption failed"}),
])
def test_copy_not_made(zuvek, mail_service, roads, change, outcome):
    box, _, owner, _, info = roads
    change(info, box)
    report = send_json(zuvek.run("send", "--to", box.email, "--body", "x"))
    assert cc_keys(report) == outcome(owner, box)
    assert no_copy(mail_service, owner)
    assert owner.email not in read_pins(zuvek)


@pytest.mark.parametrize("to", ["address", "handle"])
@pytest.mark.parametrize("email", [
    lambda owner, sender: f" ED25519:{sender.upper()}",  # another sender's signing-key slot
    lambda owner, sender: owner.local_part + "@elsewhere.example",  # outside the service
    lambda owner, sender: owner.email.replace("@", "\n@"),
    lambda owner, sender: owner.email + "\0",
    lambda owner, sender: owner.local_part + "@mail.zuvek.example.evil",
], ids=["signing-key-slot", "outside-domain", "line-break", "nul", "lookalike-domain"])
def test_owner_address_outside_the_service_is_refused(zuvek, mail_service, roads, to, email):
    box, _, owner, _, info = roads
    sender = json.loads(config_path(zuvek).read_text())["email"]
    info.update(email=email(owner, sender))
    report = send_json(zuvek.run("send", "--to", box.email if to == "address" else "@bob", "--body", "x"))
    assert cc_keys(report) == {"cc_status": "failed", "cc_reason": "invalid_cc_owner_email"}
    assert report["status"] == "queued" and len(box.queue) == 1
    assert len(mail_service.requests_to("POST /v1/send/{id}")) == 1
    assert list(read_pins(zuvek)) == [box.email]


def test_no_owner_and_pinned_owner_key(zuvek, mail_service, roads):
    box, _, owner, _, _ = roads
    write_pins(zuvek, {owner.email: "cd" * 32})
    report = send_json(zuvek.run("send", "--to", box.email, "--body", "x"))
    assert cc_keys(report) == {
        "cc_status": "failed", "cc_owner": owner.email,
        "cc_reason": f"tofu_or_key_error: TOFU key mismatch for '{owner.email}': pinned={'cd' * 32}, "
                     f"received={owner.pubkey} (refusing potential MITM key substitution)"}
    assert no_copy(mail_service, owner)
    del mail_service.team_cc_owner["core"]
    report = send_json(zuvek.run("send", "--to", "@bob", "--body", "x"))
    assert cc_keys(report) == {"cc_status": "skipped", "cc_reason": "no_eligible_cc_owner_returned"}


@pytest.mark.parametrize("answers, outcome", [
    ([Reply(403, {"error": "cc\nrefused"})], ("failed", "http_403: cc refused")),
    ([Reply(200, {"status": "queued", "msg_id": 0})], ("unknown", 'unparseable_200_receipt: {"status":"queued","msg_id":0}')),
    ([Reply(200, "")], ("unknown", "unparseable_200_receipt: empty error body")),
    ([Close()] * 3, ("unknown", "transport_uncertain: connection closed without HTTP status")),
])
def test_copy_answers(zuvek, mail_service, roads, answers, outcome):
    box, _, owner, _, _ = roads
    mail_service.push_recipient(owner.email, *answers)
    done = zuvek.run("send", "--to", box.email, "--body", "x")
    report = send_json(done)
    assert (report["cc_status"], report["cc_reason"], report["cc_owner"]) == (*outcome, owner.email)
    assert "cc_msg_id" not in report and report["status"] == "queued"


def test_no_copy_when_the_message_is_refused(zuvek, mail_service, roads):
    box, _, owner, _, _ = roads
    mail_service.push_recipient(box.email, Reply(403, "no"))
    assert zuvek.run("send", "--to", box.email, "--body", "x").status == 1
    assert no_copy(mail_service, owner)
