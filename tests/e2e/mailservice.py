"""A scriptable mail service on loopback for the end-to-end tests.

One `MailService` listens on an ephemeral port of 127.0.0.1 for TCP and, on the same port, for UDP.
On TCP it speaks:
  - plain HTTP/1.1 (what the program sends to a loopback server),
  - TLS (a connection whose first byte is a TLS handshake record), with the certificate given,
  - HTTP proxying: `CONNECT host:port` is answered "200 Connection established" and the tunnel is
    served by this same service (TLS or plain, whatever comes through it), whatever host was named;
    an absolute-form target ("GET http://host/path") is served as its path.
So a test can leave the server unset (the default host "mail.zuvek.example:443"), set `HTTPS_PROXY`
to `service.proxy_url` and `CURL_CA_BUNDLE` to the certificate, and the real curl reaches this service.

Every request is recorded as a `Request` (method, target, path, query, headers, body, tls, proxied,
route, and `at`, the monotonic time its head arrived), CONNECT requests included, in
`service.requests`. Every UDP datagram is recorded in
`service.datagrams` as (bytes, sender address).

Scripting: `service.push(route, *answers)` queues answers for one route; while its queue is not empty a
request of that route takes the next answer instead of the built-in behaviour. A route is written as
"METHOD /pattern" exactly as in `ROUTES` (e.g. "GET /v1/register/{ticket}"), "METHOD /literal/path"
for a path that no route serves, or "*" for every request. Answers:
  - `Reply(status, body, headers=None, delay=0.0, keep_open=False, after_sent=None)`: body a dict/list
    (sent as JSON), str or bytes; `keep_open` leaves the connection open after the reply until the
    client closes it; `after_sent`, when set, is called once the reply is out (with `keep_open`, once
    the client has closed the connection, so it has read all of the reply);
  - `Raw(data, delay=0.0, keep_open=False)`: exactly these bytes, nothing added;
  - `Close(delay=0.0)`: close without any reply; `Reset(delay=0.0)`: abort the connection (RST).
`service.refuse_connections()` stops listening on TCP, so that connections are refused, until
`service.accept_connections()` listens on the same port again.
`service.push_udp(*answers)` queues UDP answers (bytes, or None for no answer); `service.udp_handler`
(a callable (service, data, addr) -> bytes or None) answers when the queue is empty.

Built-in behaviour, with realistic state (see `ROUTES` for the table; errors are {"error": "..."}):
  - registration: GET /v1/register/challenge?pubkey=..., POST /v1/register (proof of work checked, in
    the challenge form or the local form; "Bearer {pro key}" needs no proof; "ApiKey {key}" registers the
    mailbox into that key's team), GET /v1/register/{ticket}. `register_pending = True` makes
    registration answer 202 with a ticket; `claim_rounds` 202s precede the 201 of the claim;
    `challenge_mode = "local"` answers the challenge with 404 so that the client proves locally.
  - team: GET and PUT /v1/team/{id}, POST /v1/team/{id}/join, POST /v1/team/{id}/leave.
  - allow list: GET, PUT and DELETE /v1/whitelist/{id}.
  - sending: GET /v1/pubkey/{id}?to=... (the recipient's X25519 key, the sender's address, the
    recipient's `max_msg_bytes`, its address and the sender team's cc owner, from `team_cc_owner`;
    an unknown recipient is 404) and POST /v1/send/{id}: a sealed body is queued for its recipient with
    `enqueue` (verified_from = the sender's address) and recorded in `service.sent`; an unsealed body
    is recorded in `service.outbound` as external mail. `service.push_recipient(address, *answers)`
    scripts the answers to the sends for one recipient (cc copies included), in order.
  - mailbox: GET /v1/messages/{id} (probe with "probe=1" or fetch: 204 while the queue is empty,
    else 200 with every queued message; the "wake" word is kept as the mailbox's wake_mode) and
    DELETE /v1/messages/{id} with {"msg_ids": [...]}, which removes the listed messages; each
    acknowledgement is recorded in `service.acks` as (mailbox id, wake word, list of ids).
  - wake datagrams on the UDP port: each is checked (33 bytes; mailbox id and time little-endian,
    mode byte, tag = SHA-256(SHA-256(trimmed token) + bytes 0..16) cut to 16 bytes) and recorded in
    `service.wakes` as a `Wake`; a valid one is answered kind 1 with pending = whether mail is queued.
    Scripted UDP answers (`push_udp`) may also be `FromOtherSocket(data)`, sent from another port.
Mailbox addresses are "{prefix}-t{id}@mail.zuvek.example". Tokens are checked on the team and
allow-list routes ("Bearer {token}"). `add_account()` makes an Account API key (57 characters) with a
team; `add_mailbox()` makes a registered mailbox without any request. Further routes are added with
`service.add_route(method, pattern, handler)` where handler(service, request, params) -> answer.
"""
from __future__ import annotations

import hashlib
import json
import os
import re
import secrets
import socket
import ssl
import struct
import subprocess
import threading
import time
import traceback
from dataclasses import dataclass, field
from pathlib import Path
from urllib.parse import parse_qs, unquote, urlsplit

MAIL_DOMAIN = "mail.zuvek.example"
ACCOUNT_KEY_PREFIX = "zuvek_ak_"
TLS_RECORD_HANDSHAKE = 0x16
IO_TIMEOUT_SECS = 30.0
MAX_HEAD_BYTES = 64 * 1024
LOCAL_POW_MAX_WORD = 63  # the local proof needs the digest's first 26 bits to be zero


# ---------------------------------------------------------------------------------------------
# Answers and recorded requests


@dataclass
class Reply:
    status: int = 200
    body: object = b""
    headers: dict | None = None
    delay: float = 0.0
    keep_open: bool = False
    after_sent: object = None  # called with no arguments once the reply is out

    def encode(self) -> bytes:
        body = self.body
        if isinstance(body, (dict, list)):
            body = json.dumps(body, separators=(",", ":")).encode()
        elif isinstance(body, str):
            body = body.encode()
        headers = {"Content-Type": "application/json"} if body else {}
        headers.update(self.headers or {})
        headers.setdefault("Content-Length", str(len(body)))
        if not self.keep_open:
            headers.setdefault("Connection", "close")
        reason = REASONS.get(self.status, "Status")
        head = f"HTTP/1.1 {self.status} {reason}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in headers.items())
        return head.encode() + b"\r\n" + body


@dataclass
class Raw:
    data: bytes
    delay: float = 0.0
    keep_open: bool = False


@dataclass
class Close:
    delay: float = 0.0


@dataclass
class Reset:
    delay: float = 0.0


REASONS = {100: "Continue", 200: "OK", 201: "Created", 202: "Accepted", 204: "No Content",
           304: "Not Modified", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden",
           404: "Not Found", 405: "Method Not Allowed", 409: "Conflict", 429: "Too Many Requests",
           500: "Internal Server Error", 503: "Service Unavailable"}


@dataclass
class FromOtherSocket:
    """A UDP answer sent from a socket other than the service's own port."""
    data: bytes


@dataclass
class Wake:
    """One received wake datagram, as checked by the service."""
    data: bytes
    valid: bool
    mailbox_id: int | None = None
    now_ms: int | None = None
    mode: int | None = None


def wake_tag(token: str, head: bytes) -> bytes:
    """The tag of a wake datagram: SHA-256 over the trimmed token's digest and the first 17 bytes."""
    digest = hashlib.sha256(token.strip().encode()).digest()
    return hashlib.sha256(digest + head[:17]).digest()[:16]


@dataclass
class Request:
    method: str
    target: str
    path: str
    query: dict
    headers: list
    body: bytes
    tls: bool
    proxied: bool
    route: str = ""
    at: float = field(default_factory=time.monotonic)  # when its head had arrived

    def header(self, name: str) -> str | None:
        """The first header of that name (any case), or None."""
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def json(self):
        return json.loads(self.body.decode())


# ---------------------------------------------------------------------------------------------
# Certificates


@dataclass
class Certificate:
    cert: Path
    key: Path


def make_certificate(directory: Path, name: str = MAIL_DOMAIN) -> Certificate:
    """A self-signed certificate for `name` (in its subjectAltName), made with openssl req."""
    directory.mkdir(parents=True, exist_ok=True)
    cert, key = directory / "cert.pem", directory / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-days", "2", "-subj", f"/CN={name}",
                    "-addext", f"subjectAltName=DNS:{name},IP:127.0.0.1",
                    "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    return Certificate(cert, key)


# ---------------------------------------------------------------------------------------------
# Proofs of work, as the client makes them


def challenge_pow_ok(key: bytes, challenge: str, bits: int, nonce: int) -> bool:
    if bits == 0:
        return True
    bind = hashlib.sha256(b"zuvek-ch-bind-v1" + key + challenge.strip().encode()).digest()
    digest = hashlib.sha256(b"zuvek02" + bind + struct.pack("<QQ", bits, nonce)).digest()
    word = struct.unpack(">I", digest[:4])[0]
    leading = 32 if word == 0 else 32 - word.bit_length()
    return leading >= bits


def solve_challenge_pow(key: bytes, challenge: str, bits: int) -> int:
    nonce = 0
    while not challenge_pow_ok(key, challenge, bits, nonce):
        nonce += 1
    return nonce


def local_pow_ok(key: bytes, ts: int, nonce: int) -> bool:
    digest = hashlib.sha256(b"zuvek01" + key + struct.pack("<QQ", ts, nonce)).digest()
    return struct.unpack(">I", digest[:4])[0] <= LOCAL_POW_MAX_WORD


# ---------------------------------------------------------------------------------------------
# Service state


@dataclass
class Mailbox:
    id: int
    prefix: str
    pubkey: str
    email: str
    token: str
    tier: str = "free"
    team: str | None = None
    whitelist: list = field(default_factory=list)
    card: dict = field(default_factory=lambda: {"role": "", "os_arch": "", "runtime": "", "host_tag": "",
                                               "attrs": {}})
    status: str = "idle"
    wake_mode: str = ""
    # Sealed messages waiting to be fetched, oldest first: dicts of the seven fields a fetch returns
    # (msg_id, received_at_ms, expires_at_ms, ephemeral_pubkey, nonce, ciphertext_b64, verified_from).
    queue: list = field(default_factory=list)
    max_msg_bytes: int = 65536  # what a key lookup for this mailbox answers (0 allowed)

    @property
    def local_part(self) -> str:
        return self.email.split("@", 1)[0]


def tier_limits() -> dict:
    return {"max_whitelist": 10, "max_msg_bytes": 65536, "msg_ttl_secs": 604800, "max_queue_len": 100,
            "poll_cooldown_ms": 1000, "send_cooldown_ms": 250, "ext_reply_cooldown_ms": 60000,
            "account_ttl_secs": 2592000}


def mask_key(key: str) -> str:
    key = key.strip()
    return key[:13] + "..." + key[-4:] if len(key) > 16 else ACCOUNT_KEY_PREFIX + "..."


class Failure(Exception):
    """Ends a built-in handler with an error reply."""

    def __init__(self, status: int, message: str):
        super().__init__(message)
        self.reply = Reply(status, {"error": message})


# ---------------------------------------------------------------------------------------------
# The service


class MailService:
    def __init__(self, certificate: Certificate | None = None, domain: str = MAIL_DOMAIN, pow_bits: int = 8):
        self.certificate = certificate
        self.domain = domain
        self.pow_bits = pow_bits
        self.challenge_mode = "challenge"
        self.register_pending = False
        self.ready_in_secs = 0
        self.claim_rounds = 0
        self.ready_fields: dict = {}  # members that replace those of every ready reply (a faulty service)
        self.max_slots = 10
        self.pro_keys: set[str] = set()
        self.accounts: dict[str, str] = {}  # Account API key -> team name
        self.team_cc_owner: dict[str, dict] = {}  # team name -> CcOwnerInfo object
        self.mailboxes: dict[int, Mailbox] = {}
        self.tickets: dict[str, list] = {}  # ticket -> [mailbox id, 202 rounds left]
        self.challenges: dict[str, tuple] = {}  # challenge -> (pubkey text, bits)
        self.requests: list[Request] = []
        self.sent: list[dict] = []  # sealed send bodies as posted, with "from" added
        self.outbound: list[dict] = []  # unsealed (external) send bodies as posted, with "from" added
        self._recipient_script: dict[str, list] = {}
        self.datagrams: list[tuple] = []
        self.wakes: list[Wake] = []
        self.acks: list[tuple] = []  # (mailbox id, wake word, [msg ids]) per acknowledgement
        self.udp_handler = None
        self._next_id = 1
        self._next_msg_id = 1
        self._scripts: dict[str, list] = {}
        self._udp_script: list = []
        self._routes = [(m, p, _compile(p), h) for m, p, h in ROUTES]
        self._lock = threading.RLock()
        self._stopping = threading.Event()
        self._threads: list[threading.Thread] = []
        self._open: set[socket.socket] = set()
        self._refusing = False
        self._tls = None
        if certificate is not None:
            self._tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self._tls.load_cert_chain(str(certificate.cert), str(certificate.key))
        self.port = 0

    # --- life cycle -----------------------------------------------------------------------------

    def start(self) -> "MailService":
        for _ in range(20):
            tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # for accept_connections()
            tcp.bind(("127.0.0.1", 0))
            port = tcp.getsockname()[1]
            udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                udp.bind(("127.0.0.1", port))
            except OSError:
                tcp.close()
                udp.close()
                continue
            break
        else:
            raise RuntimeError("no port free for both TCP and UDP")
        tcp.listen(64)
        tcp.settimeout(0.2)
        udp.settimeout(0.2)
        self._tcp, self._udp, self.port = tcp, udp, port
        self._spawn(self._accept_loop)
        self._spawn(self._udp_loop)
        return self

    def stop(self) -> None:
        self._stopping.set()
        with self._lock:
            for conn in list(self._open):
                _quiet(conn.close)
        for thread in self._threads:
            thread.join(timeout=5)
        self._tcp.close()
        self._udp.close()

    def refuse_connections(self) -> None:
        """Stops listening on TCP: connections are refused until accept_connections()."""
        with self._lock:
            self._refusing = True
            # At once, though the accepting thread may be polling the socket: a close alone would
            # leave it listening until that poll returns.
            _quiet(self._tcp.shutdown, socket.SHUT_RDWR)
            self._tcp.close()

    def accept_connections(self) -> None:
        """Listens on the same TCP port again."""
        tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # The port's connections may linger; they took the reuse setting of the first listener.
        tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        tcp.bind(("127.0.0.1", self.port))
        tcp.listen(64)
        tcp.settimeout(0.2)
        with self._lock:
            self._tcp, self._refusing = tcp, False

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def address(self) -> str:
        """The text for ZUVEK_SERVER."""
        return f"127.0.0.1:{self.port}"

    @property
    def proxy_url(self) -> str:
        return f"http://127.0.0.1:{self.port}"

    # --- scripting and inspection ---------------------------------------------------------------

    def push(self, route: str, *answers) -> None:
        with self._lock:
            self._scripts.setdefault(route, []).extend(answers)

    def push_recipient(self, address: str, *answers) -> None:
        """Answers for the next sends whose "to" is `address` (any case), before the built-in one."""
        with self._lock:
            self._recipient_script.setdefault(address.lower(), []).extend(answers)

    def mailbox_by_email(self, address: str) -> Mailbox | None:
        with self._lock:
            return next((b for b in self.mailboxes.values() if b.email.lower() == address.strip().lower()), None)

    def push_udp(self, *answers) -> None:
        with self._lock:
            self._udp_script.extend(answers)

    def add_route(self, method: str, pattern: str, handler) -> None:
        """Adds a route in front of the built-in ones; handler(service, request, params) -> answer."""
        with self._lock:
            self._routes.insert(0, (method, pattern, _compile(pattern), handler))

    def requests_to(self, route: str) -> list[Request]:
        """The recorded requests of one route ("METHOD /pattern"), in order."""
        with self._lock:
            return [r for r in self.requests if r.route == route]

    def api_requests(self) -> list[Request]:
        """The recorded requests without the proxy's CONNECT requests."""
        with self._lock:
            return [r for r in self.requests if r.method != "CONNECT"]

    # --- state helpers --------------------------------------------------------------------------

    def add_account(self, team: str = "core") -> str:
        """A new Account API key whose mailboxes form the team `team`."""
        key = ACCOUNT_KEY_PREFIX + secrets.token_hex(24)
        with self._lock:
            self.accounts[key] = team
        return key

    def add_mailbox(self, prefix: str, pubkey: str | None = None, team: str | None = None) -> Mailbox:
        with self._lock:
            box = self._new_mailbox(prefix, pubkey or secrets.token_hex(32), "free")
            if team is not None:
                box.team = team
                box.whitelist.append("@team")
            return box

    def enqueue(self, box: Mailbox, ephemeral_pubkey: str, nonce: str, ciphertext_b64: str,
                verified_from: str, ttl_ms: int = 604_800_000) -> dict:
        """Queues one sealed message for `box` as a fetch returns it, with a fresh msg_id."""
        with self._lock:
            now = int(time.time() * 1000)
            message = {"msg_id": self._next_msg_id, "received_at_ms": now, "expires_at_ms": now + ttl_ms,
                       "ephemeral_pubkey": ephemeral_pubkey, "nonce": nonce,
                       "ciphertext_b64": ciphertext_b64, "verified_from": verified_from}
            self._next_msg_id += 1
            box.queue.append(message)
            return message

    def _new_mailbox(self, prefix: str, pubkey: str, tier: str) -> Mailbox:
        box_id = self._next_id
        self._next_id += 1
        box = Mailbox(id=box_id, prefix=prefix, pubkey=pubkey, email=f"{prefix}-t{box_id}@{self.domain}",
                      token="tok_" + secrets.token_hex(16), tier=tier, whitelist=[f"@{self.domain}"])
        self.mailboxes[box_id] = box
        return box

    def ready_body(self, box: Mailbox) -> dict:
        return {"status": "ready", "id": box.id, "email": box.email, "token": box.token, "tier": box.tier,
                "limits": tier_limits(), **self.ready_fields}

    def whitelist_body(self, box: Mailbox) -> dict:
        return {"active_slots": len(box.whitelist), "max_slots": self.max_slots, "entries": list(box.whitelist)}

    def directory_body(self, box: Mailbox) -> dict:
        key = next((k for k, team in self.accounts.items() if team == box.team), "")
        members = [m for m in self.mailboxes.values() if m.team == box.team]
        return {"team_name": box.team, "key_hint": mask_key(key) if key else "", "self_id": box.id,
                "self_email": box.email, "member_count": len(members),
                "members": [self._member(m, m.id == box.id) for m in members],
                "cc_owner": self.team_cc_owner.get(box.team)}

    def _member(self, box: Mailbox, is_self: bool) -> dict:
        return {"id": box.id, "email": box.email, "local_part": box.local_part, "prefix": box.prefix,
                "role": box.card["role"], "pubkey": box.pubkey, "max_msg_bytes": box.max_msg_bytes,
                "allows_team": "@team" in box.whitelist, "status": box.status, "idle_secs": 0,
                "unread_count": 0, "max_queue_len": 100, "wake_mode": box.wake_mode,
                "os_arch": box.card["os_arch"], "runtime": box.card["runtime"], "host_tag": box.card["host_tag"],
                "attrs": dict(sorted(box.card["attrs"].items())), "is_self": is_self,
                "internal_sent_count": 0, "internal_recv_count": 0}

    def mailbox_for(self, request: Request, box_id: str) -> Mailbox:
        """The mailbox whose token the request carries; it must be the mailbox of the path."""
        auth = request.header("Authorization")
        if not auth or not auth.startswith("Bearer "):
            raise Failure(401, "missing token")
        box = next((b for b in self.mailboxes.values() if b.token == auth[len("Bearer "):]), None)
        if box is None:
            raise Failure(401, "invalid token")
        if str(box.id) != box_id:
            raise Failure(403, "token does not match mailbox")
        return box

    # --- TCP ------------------------------------------------------------------------------------

    def _spawn(self, target, *args) -> None:
        thread = threading.Thread(target=target, args=args, daemon=True)
        thread.start()
        self._threads.append(thread)

    def _accept_loop(self) -> None:
        while not self._stopping.is_set():
            with self._lock:
                tcp = None if self._refusing else self._tcp
            if tcp is None:
                time.sleep(0.05)
                continue
            try:
                conn, _ = tcp.accept()
            except (socket.timeout, OSError):
                continue
            with self._lock:
                self._open.add(conn)
            self._spawn(self._serve, conn)

    def _serve(self, conn: socket.socket) -> None:
        try:
            conn.settimeout(IO_TIMEOUT_SECS)
            stream = _Stream(conn)
            stream = self._maybe_tls(stream)
            proxied = False
            while not self._stopping.is_set():
                request = stream.read_request(proxied)
                if request is None:
                    return
                if request.method == "CONNECT":
                    request.route = "CONNECT"
                    self._record(request)
                    stream.send(b"HTTP/1.1 200 Connection established\r\n\r\n")
                    stream = self._maybe_tls(stream)
                    proxied = True
                    continue
                if not self._answer(stream, request):
                    return
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            with self._lock:
                self._open.discard(conn)
            _quiet(conn.close)

    def _maybe_tls(self, stream: "_Stream") -> "_Stream":
        first = stream.peek()
        if first and first[0] == TLS_RECORD_HANDSHAKE and self._tls is not None:
            return _Stream(self._tls.wrap_socket(stream.sock, server_side=True), tls=True)
        return stream

    def _record(self, request: Request) -> None:
        with self._lock:
            self.requests.append(request)

    def _answer(self, stream: "_Stream", request: Request) -> bool:
        """Sends the answer for one request; False when the connection is to end (always, for
        now: the program makes one request per connection)."""
        with self._lock:
            method, route, handler, params = self._route(request)
            request.route = route
            self.requests.append(request)
            queue = self._scripts.get(route) or self._scripts.get("*")
            answer = queue.pop(0) if queue else None
        if answer is None:
            try:
                with self._lock:
                    answer = handler(self, request, params) if handler else Failure(404, "not found").reply
            except Failure as failure:
                answer = failure.reply
            except Exception as error:  # a fault of a handler: visible in the test's output, and a 500
                traceback.print_exc()
                answer = Reply(500, {"error": f"internal error: {error!r}"})
        time.sleep(getattr(answer, "delay", 0.0))
        if isinstance(answer, Close):
            return False
        if isinstance(answer, Reset):
            stream.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return False
        stream.send(answer.data if isinstance(answer, Raw) else answer.encode())
        if answer.keep_open:
            stream.drain_until_closed()
        if getattr(answer, "after_sent", None) is not None:
            answer.after_sent()
        return False

    def _route(self, request: Request):
        for method, pattern, regex, handler in self._routes:
            match = regex.fullmatch(request.path)
            if method == request.method and match:
                return method, f"{method} {pattern}", handler, {k: unquote(v) for k, v in match.groupdict().items()}
        return request.method, f"{request.method} {request.path}", None, {}

    # --- UDP ------------------------------------------------------------------------------------

    def _udp_loop(self) -> None:
        while not self._stopping.is_set():
            try:
                data, addr = self._udp.recvfrom(65536)
            except (socket.timeout, OSError):
                continue
            with self._lock:
                self.datagrams.append((data, addr))
                wake = self._check_wake(data)
                if self._udp_script:
                    answer = self._udp_script.pop(0)
                elif self.udp_handler:
                    answer = self.udp_handler(self, data, addr)
                else:
                    answer = self._wake_answer(wake)
            if isinstance(answer, FromOtherSocket):
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as other:
                    other.bind(("127.0.0.1", 0))
                    _quiet(other.sendto, answer.data, addr)
            elif answer is not None:
                _quiet(self._udp.sendto, answer, addr)

    def _check_wake(self, data: bytes) -> Wake:
        wake = Wake(data, False)
        if len(data) == 33:
            wake.mailbox_id, wake.now_ms = struct.unpack("<QQ", data[:16])
            wake.mode = data[16]
            box = self.mailboxes.get(wake.mailbox_id)
            wake.valid = box is not None and wake.mode <= 5 and wake_tag(box.token, data) == data[17:]
        self.wakes.append(wake)
        return wake

    def _wake_answer(self, wake: Wake) -> bytes | None:
        if not wake.valid:
            return None
        return bytes([1, 1 if self.mailboxes[wake.mailbox_id].queue else 0, 0, 0])


def _compile(pattern: str):
    return re.compile(re.sub(r"\\\{(\w+)\\\}", r"(?P<\1>[^/]+)", re.escape(pattern)))


def _quiet(call, *args) -> None:
    try:
        call(*args)
    except OSError:
        pass


class _Stream:
    """A connection with a read buffer; requests are read from it one after another."""

    def __init__(self, sock, tls: bool = False):
        self.sock, self.tls, self.buffer = sock, tls, b""

    def peek(self) -> bytes:
        if self.buffer:
            return self.buffer[:1]
        return self.sock.recv(1, socket.MSG_PEEK)

    def _fill(self) -> bool:
        piece = self.sock.recv(65536)
        self.buffer += piece
        return bool(piece)

    def send(self, data: bytes) -> None:
        self.sock.sendall(data)

    def drain_until_closed(self) -> None:
        try:
            while self.sock.recv(65536):
                pass
        except (OSError, ssl.SSLError):
            pass

    def read_request(self, proxied: bool) -> Request | None:
        while b"\r\n\r\n" not in self.buffer:
            if len(self.buffer) > MAX_HEAD_BYTES or not self._fill():
                return None
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        method, target, _version = lines[0].split(" ", 2)
        headers = [tuple(part.strip() for part in line.split(":", 1)) for line in lines[1:] if ":" in line]
        request = Request(method, target, "", {}, headers, b"", self.tls, proxied)
        if method != "CONNECT":
            if "://" in target:
                request.proxied = True
                split = urlsplit(target)
                target = split.path + ("?" + split.query if split.query else "")
            split = urlsplit(target)
            request.path, request.query = split.path, parse_qs(split.query, keep_blank_values=True)
            if (request.header("Expect") or "").lower() == "100-continue":
                self.send(b"HTTP/1.1 100 Continue\r\n\r\n")
            length = int(request.header("Content-Length") or 0)
            while len(self.buffer) < length:
                if not self._fill():
                    raise ValueError("body cut short")
            request.body, self.buffer = self.buffer[:length], self.buffer[length:]
        return request


# ---------------------------------------------------------------------------------------------
# Built-in routes


def _body(request: Request) -> dict:
    try:
        value = request.json()
    except (ValueError, UnicodeDecodeError):
        raise Failure(400, "invalid json body")
    if not isinstance(value, dict):
        raise Failure(400, "expected a json object")
    return value


def _challenge(svc: MailService, request: Request, _params) -> Reply:
    if svc.challenge_mode == "local":
        return Reply(404, {"error": "not found"})
    pubkey = (request.query.get("pubkey") or [""])[0]
    if not re.fullmatch(r"[0-9a-fA-F]{64}", pubkey):
        raise Failure(400, "invalid pubkey")
    challenge = "ch1_" + secrets.token_hex(16)
    svc.challenges[challenge] = (pubkey.lower(), svc.pow_bits)
    now = int(time.time() * 1000)
    return Reply(200, {"challenge": challenge, "pow_bits": svc.pow_bits, "issued_at_ms": now,
                       "expires_at_ms": now + 300000})


def _check_proof(svc: MailService, body: dict, pubkey: str) -> None:
    key = bytes.fromhex(pubkey)
    nonce = body.get("pow_nonce")
    if not isinstance(nonce, int) or nonce < 0:
        raise Failure(400, "missing proof of work")
    if "pow_challenge" in body:
        issued = svc.challenges.pop(body["pow_challenge"], None)
        if issued is None or issued[0] != pubkey.lower():
            raise Failure(400, "unknown or reused challenge")
        if not challenge_pow_ok(key, body["pow_challenge"], issued[1], nonce):
            raise Failure(400, "invalid proof of work")
    elif not local_pow_ok(key, int(body.get("pow_ts") or 0), nonce):
        raise Failure(400, "invalid proof of work")


def _register(svc: MailService, request: Request, _params) -> Reply:
    body = _body(request)
    prefix, pubkey = body.get("prefix"), body.get("pubkey")
    if not isinstance(prefix, str) or not prefix:
        raise Failure(400, "invalid prefix")
    if not isinstance(pubkey, str) or not re.fullmatch(r"[0-9a-fA-F]{64}", pubkey):
        raise Failure(400, "invalid pubkey")
    auth = request.header("Authorization") or ""
    team, tier = None, "free"
    if auth.startswith("Bearer "):
        if auth[len("Bearer "):] not in svc.pro_keys:
            raise Failure(401, "invalid pro key")
        tier = "pro"
    else:
        if auth.startswith("ApiKey "):
            team = svc.accounts.get(auth[len("ApiKey "):])
            if team is None:
                raise Failure(401, "invalid api key")
        elif auth:
            raise Failure(401, "unsupported authorization")
        _check_proof(svc, body, pubkey)
    box = svc._new_mailbox(prefix, pubkey, tier)
    if team is not None:
        box.team = team
        box.whitelist.append("@team")
    if not svc.register_pending:
        return Reply(201, svc.ready_body(box))
    ticket = "tkt_" + secrets.token_hex(12)
    svc.tickets[ticket] = [box.id, svc.claim_rounds]
    return Reply(202, {"status": "pending", "ticket": ticket, "ready_in_secs": svc.ready_in_secs,
                       "message": "registration queued"})


def _claim(svc: MailService, _request: Request, params) -> Reply:
    entry = svc.tickets.get(params["ticket"])
    if entry is None:
        raise Failure(404, "unknown ticket")
    if entry[1] > 0:
        entry[1] -= 1
        return Reply(202, {"status": "pending", "ticket": params["ticket"], "ready_in_secs": svc.ready_in_secs,
                           "message": "registration queued"})
    del svc.tickets[params["ticket"]]
    return Reply(201, svc.ready_body(svc.mailboxes[entry[0]]))


def _apply_card(box: Mailbox, card: dict) -> None:
    for name in ("role", "os_arch", "runtime", "host_tag"):
        if name in card:
            if not isinstance(card[name], str):
                raise Failure(400, f"invalid {name}")
            box.card[name] = card[name]
    attrs = box.card["attrs"]
    if card.get("clear_attrs") is True:
        attrs.clear()
    for name in card.get("unset_attrs") or []:
        attrs.pop(name, None)
    for name, value in (card.get("set_attrs") or {}).items():
        if not isinstance(value, str):
            raise Failure(400, "invalid attrs")
        attrs[name] = value


def _team_get(svc: MailService, request: Request, params) -> Reply:
    box = svc.mailbox_for(request, params["id"])
    if box.team is None:
        raise Failure(404, "not a team member")
    return Reply(200, svc.directory_body(box))


def _team_put(svc: MailService, request: Request, params) -> Reply:
    box = svc.mailbox_for(request, params["id"])
    card = _body(request)
    if box.team is None:
        raise Failure(404, "not a team member")
    _apply_card(box, card)
    return Reply(200, svc.directory_body(box))


def _team_join(svc: MailService, request: Request, params) -> Reply:
    box = svc.mailbox_for(request, params["id"])
    body = _body(request)
    key = body.get("api_key")
    team = svc.accounts.get(key) if isinstance(key, str) else None
    if team is None:
        raise Failure(401, "invalid api key")
    _apply_card(box, body)
    box.team = team
    if body.get("team_only") is True:
        box.whitelist = ["@team"]
    elif "@team" not in box.whitelist:
        box.whitelist.append("@team")
    return Reply(200, {"status": "joined", "team_name": team, "whitelist": list(box.whitelist)})


def _team_leave(svc: MailService, request: Request, params) -> Reply:
    box = svc.mailbox_for(request, params["id"])
    if box.team is None:
        raise Failure(404, "not a team member")
    box.team = None
    box.whitelist = [entry for entry in box.whitelist if entry != "@team"]
    return Reply(200, {"status": "left", "whitelist": list(box.whitelist)})


def _whitelist_get(svc: MailService, request: Request, params) -> Reply:
    return Reply(200, svc.whitelist_body(svc.mailbox_for(request, params["id"])))


def _whitelist_put(svc: MailService, request: Request, params) -> Reply:
    box = svc.mailbox_for(request, params["id"])
    entries = _body(request).get("entries")
    if not isinstance(entries, list) or not all(isinstance(e, str) for e in entries):
        raise Failure(400, "entries must be a list of strings")
    if len(entries) > svc.max_slots:
        raise Failure(400, f"too many entries (max {svc.max_slots})")
    box.whitelist = list(entries)
    return Reply(200, svc.whitelist_body(box))


def _whitelist_delete(svc: MailService, request: Request, params) -> Reply:
    box = svc.mailbox_for(request, params["id"])
    box.whitelist = []
    return Reply(200, svc.whitelist_body(box))


def _pubkey(svc: MailService, request: Request, params) -> Reply:
    box = svc.mailbox_for(request, params["id"])
    to = (request.query.get("to") or [""])[0]
    recipient = svc.mailbox_by_email(to)
    if recipient is None:
        raise Failure(404, f"recipient not found: {to}")
    return Reply(200, {"pubkey": recipient.pubkey, "sender_email": box.email, "max_msg_bytes": recipient.max_msg_bytes,
                       "to": recipient.email, "cc_owner": svc.team_cc_owner.get(box.team) if box.team else None})


def _send(svc: MailService, request: Request, params):
    box = svc.mailbox_for(request, params["id"])
    body = _body(request)
    to = body.get("to")
    if not isinstance(to, str) or not to:
        raise Failure(400, "missing to")
    script = svc._recipient_script.get(to.lower())
    if script:
        return script.pop(0)
    if "ciphertext_b64" not in body:
        svc.outbound.append(dict(body, **{"from": box.email}))
        msg_id = svc._next_msg_id
        svc._next_msg_id += 1
        return Reply(200, {"status": "queued", "msg_id": msg_id, "from": box.email})
    recipient = svc.mailbox_by_email(to)
    if recipient is None:
        raise Failure(404, f"recipient not found: {to}")
    message = svc.enqueue(recipient, body.get("ephemeral_pubkey", ""), body.get("nonce", ""), body["ciphertext_b64"],
                          box.email)
    svc.sent.append(dict(body, **{"from": box.email}))
    return Reply(200, {"status": "queued", "msg_id": message["msg_id"], "from": box.email})


def _messages_get(svc: MailService, request: Request, params) -> Reply:
    box = svc.mailbox_for(request, params["id"])
    box.wake_mode = (request.query.get("wake") or [""])[0]
    if not box.queue:
        return Reply(204)
    return Reply(200, {"id": box.id, "count": len(box.queue), "remaining_slots": max(0, 100 - len(box.queue)),
                       "messages": [dict(m) for m in box.queue]})


def _messages_delete(svc: MailService, request: Request, params) -> Reply:
    box = svc.mailbox_for(request, params["id"])
    ids = _body(request).get("msg_ids")
    if not isinstance(ids, list) or not all(isinstance(i, int) for i in ids):
        raise Failure(400, "msg_ids must be a list of integers")
    svc.acks.append((box.id, (request.query.get("wake") or [""])[0], list(ids)))
    before = len(box.queue)
    box.queue = [m for m in box.queue if m["msg_id"] not in ids]
    return Reply(200, {"deleted": before - len(box.queue)})


# Checked in order: a literal route comes before a pattern that would also match it.
ROUTES = [
    ("GET", "/v1/register/challenge", _challenge),
    ("POST", "/v1/register", _register),
    ("GET", "/v1/register/{ticket}", _claim),
    ("GET", "/v1/team/{id}", _team_get),
    ("PUT", "/v1/team/{id}", _team_put),
    ("POST", "/v1/team/{id}/join", _team_join),
    ("POST", "/v1/team/{id}/leave", _team_leave),
    ("GET", "/v1/whitelist/{id}", _whitelist_get),
    ("PUT", "/v1/whitelist/{id}", _whitelist_put),
    ("DELETE", "/v1/whitelist/{id}", _whitelist_delete),
    ("GET", "/v1/pubkey/{id}", _pubkey),
    ("POST", "/v1/send/{id}", _send),
    ("GET", "/v1/messages/{id}", _messages_get),
    ("DELETE", "/v1/messages/{id}", _messages_delete),
]


if __name__ == "__main__":
    # Manual use: serve until interrupted, with a fresh certificate in a temporary directory, and one
    # Account API key (also written beside the certificate) so that teams can be tried by hand.
    import signal
    import tempfile

    def interrupted(_signum, _frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupted)  # a plain `kill` cleans up as Ctrl-C does
    with tempfile.TemporaryDirectory() as tmp:
        with MailService(make_certificate(Path(tmp))) as service:
            key, key_file = service.add_account("core"), Path(tmp) / "account-api-key"
            key_file.touch(mode=0o600)
            key_file.write_text(key + "\n")
            try:  # entered before the lines are printed: whoever reads them may stop the service at once
                print(f"mail service on {service.address} (certificate {service.certificate.cert})", flush=True)
                print(f"Account API key of team core: {key} (also in {key_file})", flush=True)
                while True:
                    time.sleep(3600)
            except KeyboardInterrupt:
                pass
    os._exit(0)  # at once, with the directory gone: the connection threads are not waited for
