"""The mail service started by hand, as the README starts it: its Account API key makes a working team,
and a stop leaves nothing behind."""
import os
import re
import selectors
import signal
import subprocess
import sys
import time
from pathlib import Path
from types import SimpleNamespace

import pytest

from conftest import BASE_PATH, Zuvek

SERVICE = Path(__file__).resolve().parent / "mailservice.py"
START_SECS = 30
STOP_SECS = 10


def read_lines(stream, count: int, within_secs: float) -> list[str]:
    """The first `count` lines of `stream`, or as many as came within the time."""
    lines, pending = [], b""
    deadline = time.monotonic() + within_secs
    with selectors.DefaultSelector() as selector:
        selector.register(stream, selectors.EVENT_READ)
        while len(lines) < count and (left := deadline - time.monotonic()) > 0:
            if not selector.select(left):
                continue
            chunk = os.read(stream.fileno(), 4096)
            if not chunk:
                break
            pending += chunk
            *done, pending = pending.split(b"\n")
            lines += [line.decode() for line in done]
    return lines[:count]


@pytest.fixture
def service_by_hand(tmp_path):
    env = {"PATH": BASE_PATH, "LANG": "C.UTF-8", "TMPDIR": str(tmp_path)}
    process = subprocess.Popen([sys.executable, str(SERVICE)], stdout=subprocess.PIPE, env=env)
    try:
        yield process, read_lines(process.stdout, 2, START_SECS)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stdout.close()


def test_the_printed_account_key_registers_joins_and_routes_a_team(tmp_path, service_by_hand):
    binary = os.environ.get("ZUVEK_BIN")
    if not binary:
        pytest.skip("ZUVEK_BIN is not set")
    _, lines = service_by_hand
    assert len(lines) == 2, lines
    listening = re.fullmatch(r"mail service on (127\.0\.0\.1:\d+) \(certificate (\S+)\)", lines[0])
    account = re.fullmatch(r"Account API key of team core: (zuvek_ak_[0-9a-f]{48}) \(also in (\S+)\)", lines[1])
    assert listening and account, lines
    key, key_file = account.group(1), Path(account.group(2))
    assert key_file.read_text() == key + "\n"
    assert key_file.stat().st_mode & 0o777 == 0o600

    (tmp_path / "agents").mkdir()
    zuvek = Zuvek(binary, tmp_path / "agents", SimpleNamespace(address=listening.group(1)))
    reviewer, lead = zuvek.cwd / "reviewer", zuvek.cwd / "lead"
    reviewer.mkdir()
    lead.mkdir()
    joined = zuvek.run("init", "--prefix", "reviewer", "--api-key-stdin", "--role", "reviews parser changes",
                       stdin=(key + "\n").encode(), cwd=reviewer)
    assert joined.status == 0, joined.stderr
    assert zuvek.run("init", "--prefix", "lead", cwd=lead).json()["status"] == "ready"
    assert zuvek.run("team", "join", "--api-key-file", str(key_file), cwd=lead).json()["team_name"] == "core"

    directory = zuvek.run("team", cwd=lead).json()
    assert directory["team_name"] == "core"
    assert {(m["prefix"], m["role"]) for m in directory["members"]} == {("reviewer", "reviews parser changes"),
                                                                       ("lead", "")}
    sent = zuvek.run("send", "--to", "@reviewer", "--subject", "Review", "--body", "On the branch.", cwd=lead)
    assert sent.json()["to"] == joined.json()["email"], sent.stderr


@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM], ids=["ctrl-c", "kill"])
def test_a_stop_ends_it_and_removes_the_certificate_and_the_key_file(service_by_hand, stop):
    process, lines = service_by_hand
    assert len(lines) == 2, lines
    directory = Path(re.search(r"\(also in (\S+)\)$", lines[1]).group(1)).parent
    assert sorted(f.name for f in directory.iterdir()) == ["account-api-key", "cert.pem", "key.pem"]
    process.send_signal(stop)
    assert process.wait(timeout=STOP_SECS) == 0
    assert not directory.exists()
