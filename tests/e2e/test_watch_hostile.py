"""Hostile and faulty messages: each reaches its one end (stored, dropped and acknowledged, or left
on the server) with exactly the warning lines it must print."""
import base64
import json

import pytest

from watch_support import Sender, mail_crypto, mail_files, new_sender, payload_for, queue, setup_recipient

GROUP_ORDER = 2**252 + 27742317777372353535851937790883648493
OUTSIDE = "ext@elsewhere.example"


def retained_line(message, verified_from, reason):
    return (f"zuvek warn: failed to unseal msg_id={message['msg_id']} from {verified_from}: {reason} "
            "(message retained on server until TTL)\n")


def with_signature(payload, signature):
    return dict(payload, sender_signature=signature)


def forged(ctx):
    payload = payload_for(ctx.sender, ctx.recipient)
    sig = payload["sender_signature"]
    bad = sig[:-2] + ("00" if sig[-2:] != "00" else "11")
    m = queue(ctx.service, ctx.recipient, with_signature(payload, bad), ctx.sender.email)
    return m, "retained", [retained_line(m, ctx.sender.email, "sender Ed25519 signature verification failed")]


def malleable(ctx):
    payload = payload_for(ctx.sender, ctx.recipient)
    raw = bytes.fromhex(payload["sender_signature"][len("ed25519="):])
    s = int.from_bytes(raw[32:], "little") + GROUP_ORDER  # the same signature with S + L
    m = queue(ctx.service, ctx.recipient, with_signature(payload, "ed25519=" + (raw[:32] + s.to_bytes(32, "little")).hex()),
              ctx.sender.email)
    return m, "retained", [retained_line(m, ctx.sender.email, "sender Ed25519 signature verification failed")]


def replayed(ctx):
    payload = payload_for(ctx.sender, ctx.recipient)
    first = queue(ctx.service, ctx.recipient, payload, ctx.sender.email)
    assert ctx.zuvek.run("pop").status == 0
    box = ctx.service.mailboxes[ctx.recipient["id"]]
    m = ctx.service.enqueue(box, first["ephemeral_pubkey"].upper(), first["nonce"], first["ciphertext_b64"],
                            ctx.sender.email)
    return m, "dropped", [
        f"zuvek warn: dropped msg_id={m['msg_id']} from {ctx.sender.email} (replay nonce rejected: replayed E2EE "
        f"(ephemeral_pubkey, nonce) detected: previously seen in msg_id={first['msg_id']}, replayed in "
        f"msg_id={m['msg_id']})\n"]


def wrong_recipient(ctx):
    other = ctx.service.add_mailbox("other")
    payload = mail_crypto.signed_payload(ctx.sender.email, other.email, "s", "t", ctx.sender.seed_hex)
    m = queue(ctx.service, ctx.recipient, payload, ctx.sender.email)
    return m, "dropped", [f"zuvek warn: dropped msg_id={m['msg_id']} (recipient mismatch: recipient 'to' address "
                          "does not match this mailbox)\n"]


def outside_without_pin(ctx):
    payload = payload_for(Sender(OUTSIDE, ""), ctx.recipient, signed=False)
    m = queue(ctx.service, ctx.recipient, payload, " Ext@Elsewhere.example ")
    return m, "stored", []


def outside_after_pin(ctx):
    outside = Sender(OUTSIDE, ctx.sender.seed_hex)
    queue(ctx.service, ctx.recipient, payload_for(outside, ctx.recipient), OUTSIDE)
    assert ctx.zuvek.run("pop").status == 0
    m = queue(ctx.service, ctx.recipient, payload_for(outside, ctx.recipient, signed=False), OUTSIDE)
    return m, "dropped", [f"zuvek warn: dropped msg_id={m['msg_id']} from {OUTSIDE} (sender identity/TOFU rejected: "
                          f"signature downgrade rejected: sender '{OUTSIDE}' has a pinned Ed25519 identity key)\n"]


def internal_unsigned(ctx):
    m = queue(ctx.service, ctx.recipient, payload_for(ctx.sender, ctx.recipient, signed=False), ctx.sender.email)
    return m, "retained", [retained_line(m, ctx.sender.email,
                                         "missing mandatory Ed25519 signature on internal user message")]


def unsealed(ctx):
    box = ctx.service.mailboxes[ctx.recipient["id"]]
    plain = json.dumps(payload_for(ctx.sender, ctx.recipient))
    m = ctx.service.enqueue(box, "00" * 32, "00" * 12, plain, ctx.sender.email)
    return m, "retained", [retained_line(m, ctx.sender.email, "invalid base64 ciphertext")]


def long_from(ctx):
    sender = Sender("x" * 60 + "@" + "d" * 200 + ".example", ctx.sender.seed_hex)
    payload = payload_for(sender, ctx.recipient)
    m = queue(ctx.service, ctx.recipient, payload, sender.email)
    return m, "retained", [retained_line(m, sender.email, "invalid or oversized sender 'from' address in payload")]


def truncated(ctx):
    def cut(eph, nonce, ciphertext):
        return eph, nonce, base64.b64encode(base64.b64decode(ciphertext)[:-1]).decode()
    m = queue(ctx.service, ctx.recipient, payload_for(ctx.sender, ctx.recipient), ctx.sender.email, tamper=cut)
    return m, "retained", [retained_line(
        m, ctx.sender.email, "decryption failed (wrong private key, forged sender AAD, or corrupted ciphertext)")]


def control_characters(ctx):
    forged_from = ctx.sender.email + "\nzuvek error: \x1b[31mforged"
    m = queue(ctx.service, ctx.recipient, payload_for(ctx.sender, ctx.recipient), forged_from, seal_as=ctx.sender.email)
    shown = ctx.sender.email + " zuvek error: [31mforged"
    return m, "retained", [retained_line(
        m, shown, "decryption failed (wrong private key, forged sender AAD, or corrupted ciphertext)")]


def long_verified_from(ctx):
    # 601 bytes, mostly two-byte characters: the warning carries at most 512 bytes, cut between characters.
    forged_from = "a" + "\u00e9" * 300
    m = queue(ctx.service, ctx.recipient, payload_for(ctx.sender, ctx.recipient), forged_from, seal_as=ctx.sender.email)
    return m, "retained", [retained_line(
        m, "a" + "\u00e9" * 255, "decryption failed (wrong private key, forged sender AAD, or corrupted ciphertext)")]


class Context:
    def __init__(self, zuvek, service):
        self.zuvek, self.service = zuvek, service
        self.recipient = setup_recipient(zuvek, service)
        self.sender = new_sender(service)


ROWS = [forged, malleable, replayed, wrong_recipient, outside_without_pin, outside_after_pin, internal_unsigned,
        unsealed, long_from, truncated, control_characters, long_verified_from]


@pytest.mark.parametrize("row", ROWS, ids=[r.__name__ for r in ROWS])
def test_hostile_message_reaches_its_end(zuvek, mail_service, row):
    ctx = Context(zuvek, mail_service)
    message, end, lines = row(ctx)
    files_before = mail_files(zuvek)
    acks_before = len(mail_service.acks)

    done = zuvek.run("pop")
    assert done.status == 0
    assert done.stderr == "".join(lines)
    box = mail_service.mailboxes[ctx.recipient["id"]]
    new_acks = mail_service.acks[acks_before:]
    new_files = [p for p in mail_files(zuvek) if p not in files_before]
    if end == "stored":
        assert len(json.loads(done.stdout)) == 1
        assert [p.name for p in new_files] == [f"mail-{message['received_at_ms']}-id{message['msg_id']}.json"]
        assert new_acks == [(ctx.recipient["id"], "legacy", [message["msg_id"]])]
    elif end == "dropped":
        assert done.stdout == "[]\n"
        assert new_files == []
        assert new_acks == [(ctx.recipient["id"], "legacy", [message["msg_id"]])]
    else:
        assert done.stdout == "[]\n"
        assert new_files == []
        assert new_acks == []
        assert [m["msg_id"] for m in box.queue] == [message["msg_id"]]
    assert message["msg_id"] not in [m["msg_id"] for m in box.queue] or end == "retained"
