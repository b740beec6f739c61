#!/usr/bin/python3
"""Peak resident memory (VmHWM) of `pop` when the mailbox fetch brings a 32 MiB reply: a status
line followed by line feeds up to the end of its header block, a header block of "a:b" lines,
32 MiB of interim heads, a body of bytes that are not UTF-8, against a plain 32 MiB body. Goal:
every shape at most about three times the 32 MiB bound plus what the plain body costs beyond
its bytes. Each run is also made under a 300 MiB address-space limit, and its last line of
standard error shown, so that a reply that ran out of memory shows.

Usage: bench/reply_head_memory.py [shape ...]   (default: every shape)
Environment: ZUVEK_BIN (default build/release/zuvek), ZUVEK_BENCH_DIR (default /var/tmp)."""
from __future__ import annotations

import os
import resource
import shutil
import subprocess
import sys

from watch_common import MailService, env, program, work_dir

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from account_identity import ready_identity, write_identity  # noqa: E402
from mailservice import Raw  # noqa: E402

MIB = 1024 * 1024
BOUND = 32 * MIB
LIMIT_BYTES = 300 * MIB
STATUS = b"HTTP/1.1 200 OK\r\n"


def filled(unit: bytes, room: int) -> bytes:
    return unit * (room // len(unit))


def reply_for(shape: str) -> bytes:
    """A reply of at most 32 MiB, the fetch's bound."""
    if shape == "line-feeds":
        return STATUS + b"\n" * (BOUND - len(STATUS) - 4) + b"\r\n\r\n"
    if shape == "a:b-lines":
        return STATUS + filled(b"a:b\r\n", BOUND - len(STATUS) - 2) + b"\r\n"
    if shape == "interim-heads":
        final = STATUS + b"Content-Length: 2\r\n\r\n{}"
        return filled(b"HTTP/1.1 100 C\r\n\r\n", BOUND - len(final)) + final
    if shape == "bad-utf8-body":
        head = STATUS + b"\r\n"
        return head + b"\xff" * (BOUND - len(head))
    if shape == "plain-body":
        head = STATUS + b"\r\n"
        return head + b"x" * (BOUND - len(head))
    raise SystemExit(f"unknown shape {shape}")


TIME = "/usr/bin/time"
SHAPES = ["plain-body", "line-feeds", "a:b-lines", "interim-heads", "bad-utf8-body"]


def limited():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT_BYTES, LIMIT_BYTES))


def pop_once(zuvek: str, root, data: bytes, limit: bool) -> tuple[int, int, str]:
    """(peak kB, exit status, last line of standard error) of one pop fetching `data`, with a
    fresh service and identity under root."""
    shutil.rmtree(root, ignore_errors=True)
    cwd, home = root / "work", root / "home"
    cwd.mkdir(parents=True)
    home.mkdir()
    with MailService() as service:
        write_identity(cwd / ".zuvek" / "identity.json", ready_identity(service, prefix="bench"))
        service.push_udp(b"\x01\x01\x00\x00")  # mail is waiting
        service.push("GET /v1/messages/{id}", *[Raw(data)] * 3)  # pop may try three times
        # The peak comes from GNU time: a child forked from this interpreter would count the
        # interpreter's own pages (the reply among them) in its peak.
        done = subprocess.run([TIME, "-f", "%M", "-o", str(root / "peak"), zuvek, "pop"], cwd=cwd,
                              env=env(service, home), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              preexec_fn=limited if limit else None)
    lines = done.stderr.decode(errors="replace").strip().splitlines()
    peak_kb = int((root / "peak").read_text().split()[-1])
    return peak_kb, done.returncode, lines[-1] if lines else ""


def main() -> None:
    zuvek = program()
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} (GNU time) is needed to read the peak")
    shapes = sys.argv[1:] or SHAPES
    root = work_dir("zuvek-bench-head-")
    try:
        for shape in shapes:
            data = reply_for(shape)
            peak_kb, status, last = pop_once(zuvek, root / "run", data, limit=False)
            _, limited_status, limited_last = pop_once(zuvek, root / "run", data, limit=True)
            print(f"{shape:14} {len(data)} bytes: VmHWM {peak_kb} kB ({peak_kb / 1024:.1f} MB), exit {status}: "
                  f"{last!r}")
            print(f"{'':14} under a 300 MiB address-space limit: exit {limited_status}: {limited_last!r}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
