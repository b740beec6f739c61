"""The loopback mail service itself: what the program's tests rely on it to do."""
import http.client
import json
import socket
import subprocess
import time

import pytest

from mailservice import Close, Raw, Reply, challenge_pow_ok, solve_challenge_pow

PUBKEY = "ab" * 32


def call(service, method, path, body=None, credential=None):
    conn = http.client.HTTPConnection("127.0.0.1", service.port, timeout=10)
    headers = {"Authorization": credential} if credential else {}
    data = json.dumps(body).encode() if body is not None else None
    if data is not None:
        headers["Content-Type"] = "application/json"
    conn.request(method, path, body=data, headers=headers)
    reply = conn.getresponse()
    raw = reply.read()
    conn.close()
    return reply.status, (json.loads(raw) if raw else None)


def register(service, prefix="bot", credential=None, pubkey=PUBKEY):
    _, challenge = call(service, "GET", f"/v1/register/challenge?pubkey={pubkey}")
    nonce = solve_challenge_pow(bytes.fromhex(pubkey), challenge["challenge"], challenge["pow_bits"])
    body = {"pow_challenge": challenge["challenge"], "pow_nonce": nonce, "prefix": prefix, "pubkey": pubkey}
    return call(service, "POST", "/v1/register", body, credential)


def test_registration_checks_the_proof_and_makes_a_service_address(mail_service):
    status, ready = register(mail_service)
    assert status == 201
    assert ready["email"] == f"bot-t{ready['id']}@mail.zuvek.example"
    assert set(ready) == {"status", "id", "email", "token", "tier", "limits"}
    assert len(ready["limits"]) == 8

    _, challenge = call(mail_service, "GET", f"/v1/register/challenge?pubkey={PUBKEY}")
    wrong = next(n for n in range(1000)
                 if not challenge_pow_ok(bytes.fromhex(PUBKEY), challenge["challenge"], challenge["pow_bits"], n))
    bad = {"pow_challenge": challenge["challenge"], "pow_nonce": wrong, "prefix": "x", "pubkey": PUBKEY}
    assert call(mail_service, "POST", "/v1/register", bad) == (400, {"error": "invalid proof of work"})
    assert call(mail_service, "POST", "/v1/register", bad) == (400, {"error": "unknown or reused challenge"})


@pytest.mark.parametrize("credential, status, error", [
    ("ApiKey zuvek_ak_" + "0" * 48, 401, "invalid api key"),
    ("Bearer nope", 401, "invalid pro key"),
    ("Basic abc", 401, "unsupported authorization"),
])
def test_registration_refuses_unknown_credentials(mail_service, credential, status, error):
    assert register(mail_service, credential=credential) == (status, {"error": error})


def test_pending_registration_is_claimed_after_the_scripted_rounds(mail_service):
    mail_service.register_pending, mail_service.claim_rounds = True, 1
    status, pending = register(mail_service)
    assert status == 202 and set(pending) == {"status", "ticket", "ready_in_secs", "message"}
    path = f"/v1/register/{pending['ticket']}"
    assert call(mail_service, "GET", path)[0] == 202
    assert call(mail_service, "GET", path)[0] == 201
    assert call(mail_service, "GET", path) == (404, {"error": "unknown ticket"})


def test_account_key_registration_joins_the_team_and_the_directory_lists_it(mail_service):
    key = mail_service.add_account("core")
    mate = mail_service.add_mailbox("mate", team="core")
    _, me = register(mail_service, "me", f"ApiKey {key}")
    status, directory = call(mail_service, "GET", f"/v1/team/{me['id']}", credential=f"Bearer {me['token']}")
    assert status == 200
    assert directory["team_name"] == "core" and directory["self_email"] == me["email"]
    assert directory["key_hint"] == key[:13] + "..." + key[-4:]
    assert [(m["email"], m["is_self"]) for m in directory["members"]] == [(mate.email, False), (me["email"], True)]
    assert len(directory["members"][0]) == 20  # every member key but the four optional figures


def test_join_card_update_and_leave(mail_service):
    key = mail_service.add_account("ops")
    box = mail_service.add_mailbox("solo")
    auth = f"Bearer {box.token}"
    assert call(mail_service, "GET", f"/v1/team/{box.id}", credential=auth) == (404, {"error": "not a team member"})
    joined = call(mail_service, "POST", f"/v1/team/{box.id}/join",
                  {"api_key": key, "team_only": True, "role": "reviewer"}, auth)
    assert joined == (200, {"status": "joined", "team_name": "ops", "whitelist": ["@team"]})
    status, directory = call(mail_service, "PUT", f"/v1/team/{box.id}",
                             {"runtime": "shell", "set_attrs": {"b": "1", "a": "2"}}, auth)
    member = directory["members"][0]
    assert (member["role"], member["runtime"], list(member["attrs"])) == ("reviewer", "shell", ["a", "b"])
    assert call(mail_service, "POST", f"/v1/team/{box.id}/leave", {}, auth) == (200, {"status": "left", "whitelist": []})


def test_allow_list_routes_check_the_token(mail_service):
    box = mail_service.add_mailbox("wl")
    other = mail_service.add_mailbox("other")
    path = f"/v1/whitelist/{box.id}"
    assert call(mail_service, "GET", path) == (401, {"error": "missing token"})
    assert call(mail_service, "GET", path, credential="Bearer bad") == (401, {"error": "invalid token"})
    assert call(mail_service, "GET", path, credential=f"Bearer {other.token}")[0] == 403
    auth = f"Bearer {box.token}"
    assert call(mail_service, "GET", path, credential=auth) == (
        200, {"active_slots": 1, "max_slots": 10, "entries": ["@mail.zuvek.example"]})
    assert call(mail_service, "PUT", path, {"entries": ["@a.example", "b@c.example"]}, auth)[1]["active_slots"] == 2
    assert call(mail_service, "PUT", path, {"entries": ["x"] * 11}, auth) == (400, {"error": "too many entries (max 10)"})
    assert call(mail_service, "DELETE", path, credential=auth)[1]["entries"] == []


def test_scripted_answers_come_first_then_the_built_in_route(mail_service):
    box = mail_service.add_mailbox("s")
    mail_service.push("GET /v1/whitelist/{id}", Reply(503, "busy"), Raw(b"HTTP/1.1 418 Teapot\r\n\r\n"))
    path, auth = f"/v1/whitelist/{box.id}", f"Bearer {box.token}"
    conn = http.client.HTTPConnection("127.0.0.1", mail_service.port, timeout=10)
    conn.request("GET", path, headers={"Authorization": auth})
    reply = conn.getresponse()
    assert (reply.status, reply.read()) == (503, b"busy")
    conn.close()
    with socket.create_connection(("127.0.0.1", mail_service.port)) as sock:
        sock.sendall(f"GET {path} HTTP/1.1\r\nAuthorization: {auth}\r\n\r\n".encode())
        assert sock.recv(100) == b"HTTP/1.1 418 Teapot\r\n\r\n"
    assert call(mail_service, "GET", path, credential=auth)[0] == 200


def test_close_and_delay_answers(mail_service):
    mail_service.push("*", Close(), Reply(200, {"ok": True}, delay=0.3))
    with socket.create_connection(("127.0.0.1", mail_service.port)) as sock:
        sock.sendall(b"GET /anything HTTP/1.1\r\n\r\n")
        assert sock.recv(100) == b""
    start = time.monotonic()
    assert call(mail_service, "GET", "/v1/unknown") == (200, {"ok": True})
    assert time.monotonic() - start >= 0.3
    assert call(mail_service, "GET", "/v1/unknown") == (404, {"error": "not found"})


def test_added_routes_come_first_and_a_failing_handler_answers_500(mail_service, capsys):
    mail_service.add_route("GET", "/v1/whitelist/{id}", lambda svc, req, params: Reply(200, {"id": params["id"]}))
    mail_service.add_route("GET", "/v1/broken", lambda svc, req, params: 1 / 0)
    assert call(mail_service, "GET", "/v1/whitelist/7") == (200, {"id": "7"})
    assert call(mail_service, "GET", "/v1/broken") == (500, {"error": "internal error: ZeroDivisionError('division by zero')"})
    assert "ZeroDivisionError" in capsys.readouterr().err
    assert [r.route for r in mail_service.requests] == ["GET /v1/whitelist/{id}", "GET /v1/broken"]


def test_every_request_is_recorded(mail_service):
    with socket.create_connection(("127.0.0.1", mail_service.port)) as sock:
        sock.sendall(b"PUT /v1/x?a=1 HTTP/1.1\r\nHost: h:1\r\nX-Test: yes\r\nContent-Length: 2\r\n\r\n{}")
        sock.recv(1000)
    [request] = mail_service.requests
    assert (request.method, request.target, request.path, request.query) == ("PUT", "/v1/x?a=1", "/v1/x", {"a": ["1"]})
    assert request.headers == [("Host", "h:1"), ("X-Test", "yes"), ("Content-Length", "2")]
    assert (request.body, request.route, request.tls, request.proxied) == (b"{}", "PUT /v1/x", False, False)


def curl_through_proxy(service, ca_file):
    return subprocess.run(
        ["curl", "-q", "-sS", "--max-time", "10", "--cacert", str(ca_file), "-w", "\n%{http_code}",
         "https://mail.zuvek.example/v1/unknown"],
        capture_output=True, text=True, env={"PATH": "/usr/bin:/bin", "HTTPS_PROXY": service.proxy_url})


def test_https_through_the_proxy_with_the_trusted_certificate(mail_service, certificate):
    done = curl_through_proxy(mail_service, certificate.cert)
    assert (done.returncode, done.stdout) == (0, '{"error":"not found"}\n404')
    connect, request = mail_service.requests
    assert (connect.method, connect.target) == ("CONNECT", "mail.zuvek.example:443")
    assert (request.path, request.tls, request.proxied) == ("/v1/unknown", True, True)


def test_https_with_an_untrusted_certificate_fails_in_curl(mail_service, untrusted_certificate):
    done = curl_through_proxy(mail_service, untrusted_certificate.cert)
    assert done.returncode == 60
    assert mail_service.api_requests() == []


def test_udp_datagrams_are_recorded_and_answered_on_the_same_port(mail_service):
    mail_service.push_udp(b"\x01\x01\x05\x00")
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.settimeout(5)
        sock.sendto(b"wake", ("127.0.0.1", mail_service.port))
        assert sock.recv(16) == b"\x01\x01\x05\x00"
    assert mail_service.datagrams[0][0] == b"wake"
