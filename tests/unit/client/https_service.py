"""Serves the loopback mail service for the HTTPS unit tests of the client room.

Usage: https_service.py DIRECTORY. Makes a trusted and an untrusted certificate in DIRECTORY,
starts the service and prints "PORT TRUSTED_CERT UNTRUSTED_CERT" on one line; stops when its
standard input ends. Extra routes: GET /v1/echo answers with the request it got (method, path,
headers and body as JSON); GET /v1/big answers with a body of 3 MiB, GET /v1/sized?n=N with one of
N bytes.
"""
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "e2e"))
from mailservice import MailService, Reply, make_certificate  # noqa: E402


def echo(_service, request, _params):
    return Reply(200, {"method": request.method, "path": request.target, "headers": request.headers,
                       "body": request.body.decode(), "tls": request.tls})


def big(_service, _request, _params):
    return Reply(200, "x" * (3 * 1024 * 1024))


def sized(_service, request, _params):
    return Reply(200, b"x" * int(request.query["n"][0]))


def main():
    directory = Path(sys.argv[1])
    trusted = make_certificate(directory / "trusted")
    untrusted = make_certificate(directory / "untrusted")
    with MailService(trusted) as service:
        for method in ("GET", "POST", "PUT", "DELETE"):
            service.add_route(method, "/v1/echo", echo)
        service.add_route("GET", "/v1/big", big)
        service.add_route("GET", "/v1/sized", sized)
        print(service.port, trusted.cert, untrusted.cert, flush=True)
        sys.stdin.read()


if __name__ == "__main__":
    main()
