"""pop reads a 32 MiB mailbox reply of any shape in about three times its bound: a header block of
line feeds, of millions of short header lines, a run of interim heads or a body that is not UTF-8
ends, under a 200 MiB address-space limit, with the answer that the reply itself calls for (and
not with "out of memory")."""
from __future__ import annotations

import resource
import subprocess

import pytest

from watch_support import mail_files, setup_recipient
from account_identity import error_line  # noqa: E402 (its path comes with watch_support)
from conftest import Outcome
from mailservice import Raw

MIB = 1024 * 1024
BOUND = 32 * MIB
LIMIT_BYTES = 200 * MIB
STATUS = b"HTTP/1.1 200 OK\r\n"
FINAL = STATUS + b"Content-Length: 2\r\n\r\n{}"


def filled(unit: bytes, room: int) -> bytes:
    return unit * (room // len(unit))


SHAPES = [  # (reply, the error pop ends with)
    (STATUS + b"\n" * (BOUND - len(STATUS) - 4) + b"\r\n\r\n",
     "invalid poll response JSON: EOF while parsing a value at line 1 column 0"),
    (STATUS + filled(b"a:b\r\n", BOUND - len(STATUS) - 2) + b"\r\n",
     "invalid poll response JSON: EOF while parsing a value at line 1 column 0"),
    (filled(b"HTTP/1.1 100 C\r\n\r\n", BOUND - len(FINAL)) + FINAL,
     "invalid poll response JSON: missing field `id` at line 1 column 2"),
    (STATUS + b"\r\n" + b"\xff" * (BOUND - len(STATUS) - 2),
     "invalid poll response JSON: expected value at line 1 column 1"),
]
SHAPE_IDS = ["line-feeds", "short-lines", "interim-heads", "not-utf8-body"]


def pop_in_300_mib(zuvek) -> Outcome:
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (LIMIT_BYTES, LIMIT_BYTES))

    done = subprocess.run([zuvek.binary, "pop"], capture_output=True, timeout=120, cwd=zuvek.cwd, env=zuvek.env(),
                          preexec_fn=limit)
    return Outcome(done.stdout.decode(), done.stderr.decode(), done.returncode)


@pytest.mark.parametrize("reply,error", SHAPES, ids=SHAPE_IDS)
def test_a_mailbox_reply_of_any_shape_is_read_within_bounded_memory(zuvek, mail_service, reply, error):
    assert len(reply) <= BOUND
    setup_recipient(zuvek, mail_service)
    mail_service.push_udp(b"\x01\x01\x00\x00")  # mail is waiting
    mail_service.push("GET /v1/messages/{id}", Raw(reply))
    done = pop_in_300_mib(zuvek)
    assert (done.status, done.stdout) == (1, ""), done.stderr
    assert done.stderr.endswith(error_line(error)), done.stderr
    assert len(mail_service.requests_to("GET /v1/messages/{id}")) == 1  # a reply read is not asked for again
    assert mail_files(zuvek) == []
