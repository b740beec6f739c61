"""The state locks across processes: a run killed while it holds known_peers.lock or
seen_nonces.lock leaves a file that blocks no later run, and live runs still exclude each other,
also when one run's fresh lock file is taken for abandoned before its kernel lock is on."""
import json
import os
import signal
import subprocess
import time
from pathlib import Path

import pytest

from messaging_support import config_path, peer, read_pins, send_json, setup_sender
from watch_support import inbox_dir, mail_files, new_sender, payload_for, queue, setup_recipient


# Below the 2 seconds that a lock held on would cost, and many times a loaded run's time.
AT_ONCE_SECS = 1.5


def timed(zuvek, *args: str):
    start = time.monotonic()
    done = zuvek.run(*args)
    return done, time.monotonic() - start


def shim(zuvek) -> str:
    return str(Path(zuvek.binary).resolve().parent / "libfault_inject.so")


def locks(zuvek) -> dict:
    return {p.name: p.read_text() for p in config_path(zuvek).parent.glob("*.lock")}


def start(zuvek, fault: str, *args: str) -> subprocess.Popen:
    return subprocess.Popen([zuvek.binary, *args], cwd=zuvek.cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=zuvek.env({"LD_PRELOAD": shim(zuvek), "ZUVEK_FAULT": fault}))


def stopped(process: subprocess.Popen) -> None:
    """Returns once the shim has stopped the process."""
    _, status = os.waitpid(process.pid, os.WUNTRACED)
    assert os.WIFSTOPPED(status)


def killed_while_holding(zuvek, lock: str, *args: str):
    """Runs the program until it is about to replace the state file the lock guards, kills it there
    and checks that it left that lock file behind with its own (now dead) process id."""
    # A send renames the pins into place first; a pop of a first-time signed sender renames its
    # activity marker, then the pins, then the replay record.
    rename = {("send", "known_peers.lock"): 1, ("pop", "known_peers.lock"): 2, ("pop", "seen_nonces.lock"): 3}[
        (args[0], lock)]
    process = start(zuvek, f"rename:{rename}:kill", *args)
    process.communicate(timeout=60)
    assert process.returncode == -9
    assert locks(zuvek) == {lock: str(process.pid)}


def test_a_send_after_a_send_killed_while_pinning_goes_through(zuvek, mail_service):
    setup_sender(zuvek, mail_service)
    box, record = peer(mail_service)
    killed_while_holding(zuvek, "known_peers.lock", "send", "--to", box.email, "--body", "one")
    assert box.queue == []

    done, took = timed(zuvek, "send", "--to", box.email, "--body", "two")
    sent = send_json(done)
    assert took < AT_ONCE_SECS
    assert sent["status"] == "queued"
    assert read_pins(zuvek) == {box.email: record["pubkey_hex"]}
    assert len(box.queue) == 1
    assert locks(zuvek) == {}


@pytest.mark.parametrize("lock", ["known_peers.lock", "seen_nonces.lock"])
@pytest.mark.parametrize("next_run", [("pop",), ("wait", "--once")], ids=["pop", "wait"])
def test_a_receive_after_a_pop_killed_while_holding_a_lock_stores_the_mail(zuvek, mail_service, lock, next_run):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = queue(mail_service, recipient, payload_for(sender, recipient), sender.email)
    killed_while_holding(zuvek, lock, "pop")
    assert mail_files(zuvek) == []

    done, took = timed(zuvek, *next_run)
    assert done.status == 0, done.stderr
    assert took < AT_ONCE_SECS
    assert [p.name for p in mail_files(zuvek)] == [f"mail-{queued['received_at_ms']}-id{queued['msg_id']}.json"]
    assert mail_service.mailboxes[recipient["id"]].queue == []
    assert read_pins(zuvek) == {f"ed25519:{sender.email}": sender.signing_key}
    assert locks(zuvek) == {}
    assert not (inbox_dir(zuvek) / ".inbox-owner.tmp.lock").exists()


def test_a_holder_whose_new_file_was_taken_as_abandoned_starts_over(zuvek, mail_service):
    setup_sender(zuvek, mail_service)
    (x, x_record), (y, y_record) = peer(mail_service, "x"), peer(mail_service, "y")
    lock = config_path(zuvek).parent / "known_peers.lock"
    runs = []
    try:
        # A has created its lock file and stands still before taking the kernel lock on it; the
        # file looks old, so B removes it as abandoned, takes the lock and stops before its pin.
        runs.append(a := start(zuvek, "flock:1:stop", "send", "--to", x.email, "--body", "a"))
        stopped(a)
        assert lock.read_text() == ""
        os.utime(lock, (time.time() - 60, time.time() - 60))
        runs.append(b := start(zuvek, "rename:1:stop", "send", "--to", y.email, "--body", "b"))
        stopped(b)
        assert lock.read_text() == str(b.pid)
        # A must see that its file is gone and wait for B, not pin beside it and remove B's file.
        a.send_signal(signal.SIGCONT)
        try:
            a.wait(timeout=0.5)
        except subprocess.TimeoutExpired:
            pass
        b.send_signal(signal.SIGCONT)
        for run in runs:
            out, err = run.communicate(timeout=60)
            assert run.returncode == 0, err.decode()
            assert json.loads(out)["status"] == "queued"
    finally:
        for run in runs:
            if run.poll() is None:
                run.kill()
                run.wait()
    assert read_pins(zuvek) == {x.email: x_record["pubkey_hex"], y.email: y_record["pubkey_hex"]}
    assert locks(zuvek) == {}


def test_concurrent_sends_to_new_recipients_pin_every_one(zuvek, mail_service):
    setup_sender(zuvek, mail_service)
    peers = [peer(mail_service, f"bob{i}") for i in range(8)]
    runs = [subprocess.Popen([zuvek.binary, "send", "--to", box.email, "--body", "hi"], cwd=zuvek.cwd,
                             env=zuvek.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE) for box, _ in peers]
    for run in runs:
        out, err = run.communicate(timeout=120)
        assert run.returncode == 0, err.decode()
        assert json.loads(out)["status"] == "queued"
    assert read_pins(zuvek) == {box.email: record["pubkey_hex"] for box, record in peers}
    assert locks(zuvek) == {}
