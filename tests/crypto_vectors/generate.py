"""Writes the fixture vectors of the crypto unit tests to tests/data/crypto/, computed here
independently of the C++ code: edge vectors with the pure-Python Ed25519 of ed25519_ref.py,
signed byte strings, signatures and sealed messages with ../support/mail_crypto.py (shared with
the end-to-end tests), proofs of work with hashlib.
Run from anywhere with /usr/bin/python3; the legacy proof of work takes a minute or two.
Each line of a fixture is a label followed by key=hex pairs (the value's bytes in hex)."""
import hashlib
import json
import os
import sys

from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.hazmat.primitives import serialization

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import ed25519_ref as ed  # noqa: E402
import mail_crypto  # noqa: E402
from mail_crypto import sign_payload, signed_bytes, trim  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "crypto")


def line(label, **fields):
    parts = [label]
    for key, value in fields.items():
        if value is None:
            continue
        if isinstance(value, str):
            value = value.encode()
        elif isinstance(value, bool):
            value = b"1" if value else b"0"
        elif isinstance(value, int):
            value = str(value).encode()
        parts.append(f"{key}={value.hex()}")
    return " ".join(parts)


def write(name, lines):
    with open(os.path.join(OUT, name), "w") as f:
        f.write("\n".join(lines) + "\n")


# --- Ed25519 edge vectors -------------------------------------------------------------

def le(n):
    return n.to_bytes(32, "little")


def first_message(key, order_, want_zero, tag):
    """A message whose k = H(R || A || M) is (or is not) a multiple of order_, with R fixed below."""
    i = 0
    while True:
        m = f"{tag} {i}".encode()
        R = ed.encode(ed.mul(7, ed.B))
        k = ed.h_int(R, key, m) % ed.L
        if (k % order_ == 0) == want_zero:
            return m, R
        i += 1


def ed25519_edges():
    out = []
    seed = bytes(range(32))
    pub = ed.public_key(seed)
    msg = b"zuvek edge vectors"
    sig = ed.sign(seed, msg)
    S = int.from_bytes(sig[32:], "little")
    out.append(("genuine", pub, msg, sig))
    out.append(("genuine, other message", pub, msg + b"!", sig))
    out.append(("s plus group order", pub, msg, sig[:32] + le(S + ed.L)))

    identity = le(1)
    out.append(("identity key, s = l", identity, msg, ed.encode(ed.IDENTITY) + le(ed.L)))
    out.append(("identity key, s = l - 1", identity, msg, ed.encode(ed.mul(ed.L - 1, ed.B)) + le(ed.L - 1)))
    out.append(("identity key, s = 0", identity, msg, ed.encode(ed.IDENTITY) + le(0)))
    out.append(("identity key, s = 0, non-canonical r", identity, msg, le(ed.p + 1) + le(0)))
    five = ed.encode(ed.mul(5, ed.B)) + le(5)
    out.append(("identity key, y = p + 1", le(ed.p + 1), msg, five))
    out.append(("identity key, x = 0 with sign bit", le(1 | 1 << 255), msg, five))
    out.append(("identity key, y = p + 1 with sign bit", le(ed.p + 1 | 1 << 255), msg, five))

    for enc, P in sorted(ed.torsion_points().items()):
        n = ed.order(P)
        if n == 1:
            continue
        m, R = first_message(enc, n, True, f"order {n}")
        out.append((f"order {n} key {enc.hex()[:8]}..{enc.hex()[-2:]}", enc, m, R + le(7)))
        if n == 8:
            m, R = first_message(enc, n, False, f"order {n}")
            out.append((f"order {n} key {enc.hex()[:8]}..{enc.hex()[-2:]}, k not a multiple of 8", enc, m, R + le(7)))
    # y = p is a non-canonical encoding of y = 0, a point of order 4.
    non_canonical = le(ed.p)
    m, R = first_message(non_canonical, 4, True, "order 4 non-canonical")
    out.append(("order 4 key, y = p", non_canonical, m, R + le(7)))

    # Mixed order: a prime-order key plus a point of order 8. The cofactorless check accepts
    # exactly the signatures whose k is a multiple of 8.
    a, prefix = ed.expand(seed)
    T8 = next(P for P in ed.torsion_points().values() if ed.order(P) == 8)
    mixed = ed.encode(ed.add(ed.mul(a, ed.B), T8))
    for want_zero, label in ((True, "mixed-order key"), (False, "mixed-order key, k not a multiple of 8")):
        i = 0
        while True:
            m = f"mixed {i}".encode()
            r = ed.h_int(prefix, m) % ed.L
            R = ed.encode(ed.mul(r, ed.B))
            k = ed.h_int(R, mixed, m) % ed.L
            if (k % 8 == 0) == want_zero:
                break
            i += 1
        out.append((label, mixed, m, R + le((r + k * a) % ed.L)))

    y = 2
    while ed.decode(le(y)) is not None:
        y += 1
    out.append(("key without a point", le(y), msg, sig))

    lines = []
    for label, key, m, s in out:
        valid = ed.verify(key, m, s)
        lines.append(line(label.replace(", ", " ").replace(" ", "_"), key=key, message=m, signature=s, valid=valid))
    write("ed25519_edges.txt", lines)


# --- Signed byte strings and signatures -------------------------------------------------

PAYLOADS = [
    ("worked_example", {"from": " AB ", "to": "Cd", "subject": " Hi", "text": "ok"}, 256),
    ("empty_texts", {"from": "", "to": "", "subject": "", "text": ""}, 0),
    ("unicode_white_space_and_case", {"from": "\u3000\u00a0Ada@Example.COM\u2003", "to": "<Bob@X.org>",
                                      "subject": "caf\u00e9 \u00c9T\u00c9 ", "text": "line\nnext\u2028",
                                      "cc_to": " Ca Rol@Y.io\t", "message_id": " Msg_Ab ", "receipt": "Seen"},
     18446744073709551615),
    ("all_optional", {"from": "a@b.c", "to": "d@e.f", "subject": "s", "text": "t", "cc_to": "X",
                      "message_id": "msg_" + "0" * 32, "in_reply_to": "msg_" + "1" * 32, "receipt": "seen",
                      "next": " handoff ", "broadcast": True}, 1700000000123),
    ("broadcast_false", {"from": "a@b.c", "to": "d@e.f", "subject": "s", "text": "t", "broadcast": False}, 5),
    ("next_only", {"from": "a@b.c", "to": "d@e.f", "subject": "s", "text": "t", "next": "fyi"}, 6),
    ("inner_space_and_non_ascii_upper", {"from": "Ab Cd\u00c9@x", "to": "y", "subject": "", "text": ""}, 1),
]

PAYLOAD_KEYS = ("from", "to", "subject", "text", "cc_to", "message_id", "in_reply_to", "receipt", "next", "broadcast")


def signed_byte_vectors():
    lines = []
    for label, p, t in PAYLOADS:
        versions = [1, 3, 4] + ([2] if "cc_to" in p else [])
        for v in versions:
            fields = {k: p.get(k) for k in PAYLOAD_KEYS}
            lines.append(line(f"{label}_v{v}", version=v, timestamp=t, **fields, expected=signed_bytes(v, p, t)))
    write("signed_bytes.txt", lines)


SIGNING_SEED = bytes.fromhex("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7")


def signature_vectors():
    lines = []
    for label, p, t in PAYLOADS:
        q = dict(p, received_at_ms=t)
        sigs = sign_payload(q, SIGNING_SEED)
        fields = {k: p.get(k) for k in PAYLOAD_KEYS}
        lines.append(line(label, seed=SIGNING_SEED, timestamp=t, **fields, **sigs))
    write("signatures.txt", lines)


# --- Sealed messages --------------------------------------------------------------------

RECIPIENT = bytes.fromhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb")
EPHEMERAL = bytes.fromhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a")


def raw_public(private):
    return X25519PrivateKey.from_private_bytes(private).public_key().public_bytes(
        serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def seal(plaintext, sender, nonce):
    return mail_crypto.seal(plaintext, raw_public(RECIPIENT).hex(), sender, EPHEMERAL, nonce)


def sealed_vectors():
    p = {"from": "Alice@Mail.Example.com", "to": "bob@example.com", "subject": "hello", "text": "caf\u00e9 \u2603\n",
         "received_at_ms": 1700000000123, "message_id": "msg_" + "ab" * 16}
    p.update(sign_payload(p, SIGNING_SEED))
    compact = json.dumps(p, separators=(",", ":"), ensure_ascii=False).encode()
    lines = []
    for label, plaintext, nonce in (("signed", compact, bytes(range(12))),
                                    ("signed_then_blank", compact + b" \r\n\t", bytes(range(1, 13))),
                                    ("signed_then_zero_byte", compact + b"\x00", bytes(range(2, 14)))):
        eph, n, ct = seal(plaintext, " alice@mail.example.com ", nonce)
        lines.append(line(label, recipient=RECIPIENT, ephemeral_pubkey=eph, nonce=n, ciphertext_b64=ct,
                          verified_from="ALICE@mail.example.com", plaintext=plaintext))
    write("sealed.txt", lines)


# --- Proofs of work ---------------------------------------------------------------------

def leading_zero_bits(digest):
    word = int.from_bytes(digest[:4], "big")
    return 32 if word == 0 else 32 - word.bit_length()


def search(prefix, bits, limit=None):
    n = 0
    while limit is None or n < limit:
        if leading_zero_bits(hashlib.sha256(prefix + n.to_bytes(8, "little")).digest()) >= bits:
            return n
        n += 1
    return None


POW_KEY = raw_public(RECIPIENT)


def pow_vectors():
    lines = []
    challenge = "ch1_" + "0123456789abcdef" * 2
    binding = hashlib.sha256(b"zuvek-ch-bind-v1" + POW_KEY + trim(challenge).encode()).digest()
    for bits in (1, 2, 4, 8, 12, 16, 18):
        nonce = search(b"zuvek02" + binding + bits.to_bytes(8, "little"), bits)
        lines.append(line(f"challenge_{bits}_bits", key=POW_KEY, challenge=" \t" + challenge + "\u3000",
                          bits=bits, nonce=nonce))
    ts = 1700000000000
    while True:
        nonce = search(b"zuvek01" + POW_KEY + ts.to_bytes(8, "little"), 26, 1 << 20)
        if nonce is not None:
            break
        ts += 1
    lines.append(line("legacy", key=POW_KEY, timestamp=ts, nonce=nonce))
    write("pow.txt", lines)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    ed25519_edges()
    signed_byte_vectors()
    signature_vectors()
    sealed_vectors()
    if "--skip-legacy-pow" not in sys.argv:
        pow_vectors()
