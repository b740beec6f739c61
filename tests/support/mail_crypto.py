"""The wire format of sealed, signed mail, written independently of the program for tests:
canonical signed byte strings, Ed25519 signatures, sealing and opening (X25519, a SHA-256 key,
ChaCha20-Poly1305 with the sender's folded address as associated data). python3-cryptography only."""
from __future__ import annotations

import base64
import hashlib
import json
import os
import time

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305

WHITE_SPACE = set([0x9, 0xA, 0xB, 0xC, 0xD, 0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000]
                  + list(range(0x2000, 0x200B)))

# Key order of a payload on the wire and in mail files.
PAYLOAD_ORDER = ("from", "to", "subject", "text", "received_at_ms", "sender_ed25519_pubkey", "sender_signature",
                 "cc_to", "message_id", "in_reply_to", "receipt", "sender_v3_signature", "next", "broadcast",
                 "sender_v4_signature", "signed_at_ms")


def trim(text: str) -> str:
    chars = list(text)
    while chars and ord(chars[0]) in WHITE_SPACE:
        chars.pop(0)
    while chars and ord(chars[-1]) in WHITE_SPACE:
        chars.pop()
    return "".join(chars)


def lower(text: str) -> str:
    return "".join(c.lower() if "A" <= c <= "Z" else c for c in text)


def address(text: str) -> str:
    return lower(trim(text))


def _lp(text: str) -> bytes:
    b = text.encode()
    return len(b).to_bytes(8, "little") + b


def _opt(text, fold) -> bytes:
    if text is None:
        return b"\x00"
    return b"\x01" + _lp(fold(text))


def signed_bytes(version: int, p: dict, t: int) -> bytes:
    out = f"zuvek-e2ee-sig-v{version}".encode() + b"\x00"
    out += _lp(address(p["from"])) + _lp(address(p["to"])) + _lp(p["subject"]) + _lp(p["text"]) + t.to_bytes(8, "little")
    if version == 2:
        out += _lp(address(p["cc_to"]))
    if version >= 3:
        out += _opt(p.get("cc_to"), address)
        for key in ("message_id", "in_reply_to", "receipt"):
            out += _opt(p.get(key), trim)
    if version == 4:
        out += _opt(p.get("next"), trim)
        b = p.get("broadcast")
        out += bytes([0 if b is None else 2 if b else 1])
    return out


def _ed_key(seed: bytes) -> Ed25519PrivateKey:
    return Ed25519PrivateKey.from_private_bytes(seed)


def ed25519_public_hex(seed_hex: str) -> str:
    return _ed_key(bytes.fromhex(seed_hex)).public_key().public_bytes(
        serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()


def x25519_public_hex(priv_hex: str) -> str:
    return X25519PrivateKey.from_private_bytes(bytes.fromhex(priv_hex)).public_key().public_bytes(
        serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()


def sign_ed25519(seed: bytes, message: bytes) -> str:
    return "ed25519=" + _ed_key(seed).sign(message).hex()


def sign_payload(p: dict, seed: bytes) -> dict:
    """The signature fields a signer sets, over the payload's received_at_ms."""
    t = p["received_at_ms"]
    base = signed_bytes(2, p, t) if p.get("cc_to") is not None else signed_bytes(1, p, t)
    out = {"sender_ed25519_pubkey": ed25519_public_hex(seed.hex()), "sender_signature": sign_ed25519(seed, base)}
    if any(p.get(k) is not None for k in ("message_id", "in_reply_to", "receipt")):
        out["sender_v3_signature"] = sign_ed25519(seed, signed_bytes(3, p, t))
    if p.get("next") is not None or p.get("broadcast") is not None:
        out["sender_v4_signature"] = sign_ed25519(seed, signed_bytes(4, p, t))
    return out


def ordered(p: dict) -> dict:
    """The payload's keys in wire order (absent ones left out)."""
    return {k: p[k] for k in PAYLOAD_ORDER if k in p and p[k] is not None}


def signed_payload(from_: str, to: str, subject: str, text: str, seed_hex: str, received_at_ms: int | None = None,
                   **optional) -> dict:
    """A complete payload as a sender builds it: the fields, then the signatures they call for."""
    p = {"from": from_, "to": to, "subject": subject, "text": text,
         "received_at_ms": int(time.time() * 1000) if received_at_ms is None else received_at_ms}
    p.update({k: v for k, v in optional.items() if v is not None})
    p.update(sign_payload(p, bytes.fromhex(seed_hex)))
    return ordered(p)


def compact(p: dict) -> bytes:
    """The compact JSON of a payload, as it is sealed."""
    return json.dumps(ordered(p), separators=(",", ":"), ensure_ascii=False).encode()


def _message_key(shared: bytes, eph_pub: bytes, recipient_pub: bytes) -> bytes:
    return hashlib.sha256(shared + eph_pub + recipient_pub).digest()


def seal(plaintext: bytes, recipient_pub_hex: str, sender: str, ephemeral_priv: bytes | None = None,
         nonce: bytes | None = None) -> tuple[str, str, str]:
    """(ephemeral_pubkey hex, nonce hex, ciphertext with tag in base64) for the recipient's X25519 key."""
    ephemeral = X25519PrivateKey.from_private_bytes(ephemeral_priv or os.urandom(32))
    eph_pub = ephemeral.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    recipient_pub = bytes.fromhex(recipient_pub_hex)
    shared = ephemeral.exchange(X25519PublicKey.from_public_bytes(recipient_pub))
    nonce = nonce or os.urandom(12)
    sealed = ChaCha20Poly1305(_message_key(shared, eph_pub, recipient_pub)).encrypt(nonce, plaintext,
                                                                                    address(sender).encode())
    return eph_pub.hex(), nonce.hex(), base64.b64encode(sealed).decode()


def open_sealed(ephemeral_pubkey_hex: str, nonce_hex: str, ciphertext_b64: str, recipient_priv_hex: str,
                sender: str) -> bytes:
    """The plaintext of a sealed message; raises when the tag or the associated data do not match."""
    recipient = X25519PrivateKey.from_private_bytes(bytes.fromhex(recipient_priv_hex))
    recipient_pub = recipient.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    eph_pub = bytes.fromhex(ephemeral_pubkey_hex)
    shared = recipient.exchange(X25519PublicKey.from_public_bytes(eph_pub))
    return ChaCha20Poly1305(_message_key(shared, eph_pub, recipient_pub)).decrypt(
        bytes.fromhex(nonce_hex), base64.b64decode(ciphertext_b64), address(sender).encode())
