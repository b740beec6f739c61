"""The daemon guard of wait and pop: a pid record naming a live process refuses the run; one naming
a process that has ended (reaped, a zombie, or an id no process can have) is removed first; a
process of another user counts as running although its details cannot be read."""
import hashlib
import json
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from watch_support import config_path, setup_recipient
from account_identity import error_line


def pid_file(zuvek, recipient) -> Path:
    seed = recipient["email"].strip().lower().encode() + b"\0" + str(recipient["id"]).encode()
    return config_path(zuvek).parent / f"daemon-{hashlib.sha256(seed).hexdigest()[:16]}.pid"


def write_record(zuvek, recipient, pid) -> Path:
    path = pid_file(zuvek, recipient)
    path.write_text(json.dumps({"pid": pid, "email": recipient["email"], "mailbox_id": recipient["id"],
                                "config_path": os.path.realpath(config_path(zuvek))}, separators=(",", ":")))
    return path


def refusal(pid) -> str:
    return error_line(f"a background daemon (pid {pid}) is already polling this mailbox; inspect or run `zuvek "
                      "daemon stop` before using `zuvek wait` or `zuvek pop`")


@pytest.mark.parametrize("command", [["pop"], ["wait", "--timeout", "1", "--handoff-json"]])
def test_a_live_daemon_refuses_the_run_and_keeps_its_record(zuvek, mail_service, command):
    recipient = setup_recipient(zuvek, mail_service)
    with subprocess.Popen(["sleep", "30"]) as live:
        try:
            record = write_record(zuvek, recipient, live.pid)
            before = record.read_bytes()
            done = zuvek.run(*command)
            assert (done.status, done.stdout, done.stderr) == (1, "", refusal(live.pid))
            assert record.read_bytes() == before
            assert mail_service.datagrams == [] and mail_service.requests == []
        finally:
            live.kill()


def ended_pids():
    reaped = subprocess.Popen(["true"])
    reaped.wait()
    return [("reaped", reaped.pid), ("above the largest pid", 4194305), ("beyond pid_t", 4294967295)]


@pytest.mark.parametrize("name,pid", ended_pids(), ids=[n for n, _ in ended_pids()])
def test_a_record_of_an_ended_process_is_removed_and_the_run_goes_on(zuvek, mail_service, name, pid):
    recipient = setup_recipient(zuvek, mail_service)
    record = write_record(zuvek, recipient, pid)
    done = zuvek.run("pop")
    assert (done.status, done.stdout, done.stderr) == (0, "[]\n", "")
    assert not record.exists()


def test_a_zombie_is_not_running(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    zombie = subprocess.Popen(["true"])
    try:
        os.waitid(os.P_PID, zombie.pid, os.WEXITED | os.WNOWAIT)  # ended, not yet reaped
        record = write_record(zuvek, recipient, zombie.pid)
        done = zuvek.run("pop")
        assert (done.status, done.stderr) == (0, "")
        assert not record.exists()
    finally:
        zombie.wait()


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to run the program as another user")
def test_a_process_of_another_user_counts_as_running(zuvek, mail_service):
    # Run as "nobody" with pid 1 (root's) in the record: kill(1, 0) is refused with EPERM.
    home = Path(tempfile.mkdtemp(prefix="zuvek-stranger-"))
    try:
        shutil.chown(home, 65534, 65534)
        zuvek.cwd = home
        recipient = setup_recipient(zuvek, mail_service)
        record = write_record(zuvek, recipient, 1)
        for path in [home, *home.rglob("*")]:
            shutil.chown(path, 65534, 65534)
        # The build tree may sit below a directory that only root can enter.
        program = shutil.copy2(zuvek.binary, home / "zuvek")
        done = subprocess.run([program, "pop"], cwd=home, env=dict(zuvek.env(), HOME=str(home)),
                              capture_output=True, user=65534, group=65534, timeout=60)
        assert (done.returncode, done.stderr.decode()) == (1, refusal(1))
        assert record.exists()
    finally:
        shutil.rmtree(home)
