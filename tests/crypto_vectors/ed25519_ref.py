"""A small, slow, independent Ed25519 over plain integers, for edge vectors that a library
would refuse to make: identity and small-order keys, non-canonical encodings, chosen S.
Decoding follows the verifier this system uses: y taken modulo p, x = 0 with the sign bit
accepted, no small-order test; verification is cofactorless with S below L and R compared
as bytes."""
import hashlib

p = 2**255 - 19
L = 2**252 + 27742317777372353535851937790883648493
d = -121665 * pow(121666, p - 2, p) % p
SQRT_M1 = pow(2, (p - 1) // 4, p)
IDENTITY = (0, 1, 1, 0)


def inv(x):
    return pow(x, p - 2, p)


def add(P, Q):
    a = (P[1] - P[0]) * (Q[1] - Q[0]) % p
    b = (P[1] + P[0]) * (Q[1] + Q[0]) % p
    c = 2 * P[3] * Q[3] * d % p
    dd = 2 * P[2] * Q[2] % p
    e, f, g, h = b - a, dd - c, dd + c, b + a
    return (e * f % p, g * h % p, f * g % p, e * h % p)


def neg(P):
    return (-P[0] % p, P[1], P[2], -P[3] % p)


def mul(s, P):
    Q = IDENTITY
    while s > 0:
        if s & 1:
            Q = add(Q, P)
        P = add(P, P)
        s >>= 1
    return Q


def affine(P):
    z = inv(P[2])
    return P[0] * z % p, P[1] * z % p


def equal(P, Q):
    return affine(P) == affine(Q)


def encode(P):
    x, y = affine(P)
    return (y | (x & 1) << 255).to_bytes(32, "little")


def recover_x(y, sign):
    xx = (y * y - 1) * inv(d * y * y + 1) % p
    x = pow(xx, (p + 3) // 8, p)
    if (x * x - xx) % p:
        x = x * SQRT_M1 % p
    if (x * x - xx) % p:
        return None
    if x != 0 and (x & 1) != sign:
        x = p - x
    return x


def decode(data):
    n = int.from_bytes(data, "little")
    sign, y = n >> 255, (n & ((1 << 255) - 1)) % p
    x = recover_x(y, sign)
    return None if x is None else (x, y, 1, x * y % p)


B = decode((4 * inv(5) % p).to_bytes(32, "little"))


def h_int(*parts):
    return int.from_bytes(hashlib.sha512(b"".join(parts)).digest(), "little")


def expand(seed):
    h = hashlib.sha512(seed).digest()
    a = int.from_bytes(h[:32], "little")
    a &= (1 << 254) - 8
    a |= 1 << 254
    return a, h[32:]


def public_key(seed):
    return encode(mul(expand(seed)[0], B))


def sign(seed, message):
    a, prefix = expand(seed)
    A = encode(mul(a, B))
    r = h_int(prefix, message) % L
    R = encode(mul(r, B))
    k = h_int(R, A, message) % L
    return R + ((r + k * a) % L).to_bytes(32, "little")


def verify(pub, message, sig):
    if len(pub) != 32 or len(sig) != 64:
        return False
    A = decode(pub)
    if A is None:
        return False
    R, S = sig[:32], int.from_bytes(sig[32:], "little")
    if S >= L:
        return False
    k = h_int(R, pub, message) % L
    return encode(add(mul(S, B), neg(mul(k, A)))) == R


def order(P):
    for n in (1, 2, 4, 8):
        if equal(mul(n, P), IDENTITY):
            return n
    return None


def torsion_points():
    """The eight points of order dividing 8, from the torsion part of a few curve points."""
    found = {}
    y = 2
    while len(found) < 8:
        P = decode(y.to_bytes(32, "little"))
        y += 1
        if P is None:
            continue
        T = mul(L, P)
        for i in range(8):
            Q = mul(i, T)
            found.setdefault(encode(Q), Q)
    return found
