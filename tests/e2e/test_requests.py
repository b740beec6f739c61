"""Request checks and reply reading: refusals before any attempt, and replies read in linear time."""
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from account_identity import config_path, error_line, ready_identity, write_identity  # noqa: E402


@pytest.mark.parametrize("how", ["option", "variable"])
def test_host_with_cr_lf_is_refused_before_any_attempt(zuvek, mail_service, how):
    server = f"127.0.0.1\r\nX-Injected: 1:{mail_service.port}"
    args, env = (["--server", server], {}) if how == "option" else ([], {"ZUVEK_SERVER": server})
    start = time.monotonic()
    done = zuvek.run("init", *args, env=env, server=False)
    elapsed = time.monotonic() - start
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == error_line("refusing request: host contains a control character")
    assert elapsed < 0.3  # three attempts would sleep 900 ms
    assert mail_service.requests == []


MIB2 = 2 * 1024 * 1024


def slow_replies() -> dict:
    """Replies just under the size bound: a plain body, interim heads, and a head of CR bytes."""
    final = b"HTTP/1.1 500 Busy\r\nContent-Length: 2\r\n\r\nno"
    interim = b"HTTP/1.1 100 C\r\n\r\n"
    heads = interim * ((MIB2 - 256) // len(interim)) + final
    status = b"HTTP/1.1 500 Busy\r\n"
    body = b"x" * (MIB2 - 256)
    return {"body": status + b"Content-Length: %d\r\n\r\n" % len(body) + body,
            "interim heads": heads, "CR bytes": status + b"\r" * (MIB2 - 256)}


def test_replies_of_interim_heads_or_cr_bytes_read_as_fast_as_a_body(zuvek, mail_service):
    from mailservice import Raw
    write_identity(config_path(zuvek), ready_identity(mail_service))
    took = {}
    for name, data in slow_replies().items():
        mail_service.push("GET /v1/team/{id}", Raw(data))
        start = time.monotonic()
        done = zuvek.run("team", "list", timeout=30)
        took[name] = time.monotonic() - start
        assert done.status == 1, (name, done.stderr)
        assert done.stderr.startswith('Error: "team request failed (500)'), (name, done.stderr[:200])
    assert took["interim heads"] < took["body"] + 1.0, took
    assert took["CR bytes"] < took["body"] + 1.0, took
