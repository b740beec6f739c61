"""daemon start, stop and status against the real background waiter."""
import json
import os
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path

import pytest

from delivery_support import STOPPED, Receiver, as_dict, daemon_pid_path, dead_letters, is_running, signal_bits
from watch_support import inbox_dir, mail_files, new_sender, payload_for, queue, setup_recipient

SECRET_URL = "http://127.0.0.1:9/hook-with-secret-path"
SECRET_TOKEN = "token-that-must-stay-private"


def config_dir(zuvek) -> Path:
    return Path(os.path.realpath(zuvek.cwd)) / ".zuvek"


def pid_file(zuvek) -> Path:
    [path] = config_dir(zuvek).glob("daemon-*.pid")
    return path


def wait_until(test, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if test():
            return True
        time.sleep(0.02)
    return test()


@pytest.fixture
def daemons(zuvek):
    """Starts daemons for the test and stops every one of them afterwards, by force if need be."""
    started = []

    def start(*args, env=None):
        done = zuvek.run("daemon", "start", *args, env=env)
        if done.status == 0:
            started.append(done.json()["pid"])
        return done

    yield start
    zuvek.run("daemon", "stop")
    for pid in started:
        if is_running(pid):
            os.killpg(pid, signal.SIGKILL)


def test_six_racing_starts_make_one_daemon_whose_secrets_stay_off_its_command_line(zuvek, mail_service, daemons):
    recipient = setup_recipient(zuvek, mail_service)
    outcomes = [None] * 6

    def start(i):
        # The URL reaches the daemon as given, spaces and all; its waiter trims it.
        outcomes[i] = zuvek.run("daemon", "start", "--webhook-url", f" {SECRET_URL} ", "--webhook-token",
                                SECRET_TOKEN)

    threads = [threading.Thread(target=start, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    results = [o.json() for o in outcomes]
    assert all(o.status == 0 for o in outcomes), [o.stderr for o in outcomes]
    assert sorted(r["status"] for r in results) == ["already_running"] * 5 + ["started"]
    pid = results[0]["pid"]
    assert {r["pid"] for r in results} == {pid}
    try:
        config = str(config_dir(zuvek) / "identity.json")
        log = str(pid_file(zuvek).with_suffix(".log"))
        assert results[0] == {"config": config, "email": recipient["email"], "inbox_dir": str(inbox_dir(zuvek)),
                              "log": log, "pid": pid, "status": results[0]["status"]}
        words = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]
        assert words[1:] == [b"wait", b"--forever", b"--config", config.encode(), b"--identity",
                             recipient["email"].encode(), b"--inbox-dir", str(inbox_dir(zuvek)).encode()]
        cmdline = Path(f"/proc/{pid}/cmdline").read_bytes()
        assert SECRET_URL.encode() not in cmdline and SECRET_TOKEN.encode() not in cmdline
        environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
        assert f"ZUVEK_WEBHOOK_URL= {SECRET_URL} ".encode() in environ
        assert f"ZUVEK_WEBHOOK_TOKEN={SECRET_TOKEN}".encode() in environ
        assert os.getsid(pid) == pid and os.getpgid(pid) == pid

        status = zuvek.run("daemon", "status")
        assert status.json() == {**results[0], "status": "running"}
        popped = zuvek.run("pop")
        assert popped.status == 1 and str(pid) in popped.stderr
        assert zuvek.run("daemon", "stop").json() == {"pid": pid, "status": "stopped"}
        assert not is_running(pid)
        assert list(config_dir(zuvek).glob("daemon-*.pid")) == []
        assert zuvek.run("daemon", "status").json()["status"] == "stopped"
    finally:
        if is_running(pid):
            os.killpg(pid, signal.SIGKILL)


def test_stop_ends_the_hooks_own_children(zuvek, mail_service, daemons, tmp_path):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queue(mail_service, recipient, payload_for(sender, recipient), sender.email)
    child_pid, seen = tmp_path / "child", tmp_path / "seen"
    log = daemon_pid_path(zuvek, recipient).with_suffix(".log")
    # The event line is in the log before the hook runs, so the log can be read meanwhile.
    done = daemons("--exec", f"grep -qF \"\\\"event_id\\\":\\\"$ZUVEK_EVENT_ID\\\"\" {log} && touch {seen}; "
                   f"sleep 300 & echo $! > {child_pid}; wait")
    assert done.status == 0, done.stderr
    assert wait_until(lambda: child_pid.exists() and child_pid.read_text().strip())
    assert seen.exists()
    sleeper = int(child_pid.read_text())
    assert is_running(sleeper)
    assert zuvek.run("daemon", "stop").json()["status"] == "stopped"
    assert not is_running(sleeper)
    assert log == pid_file_log(zuvek)
    assert "[zuvek] identity=" in log.read_text()
    assert (log.stat().st_mode & 0o777) == 0o600


def test_stop_ends_what_the_hook_started_but_not_what_left_the_session(zuvek, mail_service, daemons, tmp_path):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queue(mail_service, recipient, payload_for(sender, recipient), sender.email)
    pids = tmp_path / "pids"
    # The hook's shell ends on the daemon's SIGTERM, and the daemon with it; its first child ignores
    # the signal and would run on, its second left the session on purpose.
    done = daemons("--exec", f"(trap '' TERM; exec sleep 300) & stubborn=$!; setsid sleep 300 & "
                   f"echo $stubborn $! > {pids}.new; mv {pids}.new {pids}; wait")
    assert done.status == 0, done.stderr
    daemon = done.json()["pid"]
    assert wait_until(lambda: pids.exists())
    stubborn, detached = map(int, pids.read_text().split())
    try:
        assert wait_until(lambda: os.getsid(detached) == detached)
        assert os.getsid(stubborn) == daemon and is_running(stubborn)
        began = time.monotonic()
        assert zuvek.run("daemon", "stop").json() == {"pid": daemon, "status": "stopped"}
        # Ended at its safe point, not by the SIGKILL 4 s later; the stubborn child gone before the report.
        assert time.monotonic() - began < 3
        assert not is_running(daemon) and not is_running(stubborn)
        assert is_running(detached)
    finally:
        for pid in (stubborn, detached):
            if is_running(pid):
                os.kill(pid, signal.SIGKILL)


def proc_status(pid: int) -> dict:
    lines = Path(f"/proc/{pid}/status").read_text().splitlines()
    return dict(line.split(":\t", 1) for line in lines if ":\t" in line)


def block_and_ignore_stop_signals():
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGUSR1})
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def test_the_daemon_starts_with_default_signals_and_stops_at_once(zuvek, mail_service, daemons):
    setup_recipient(zuvek, mail_service)
    # A starter that blocks SIGTERM and ignores SIGINT (as nohup or a job runner may) hands neither on.
    done = subprocess.run([zuvek.binary, "daemon", "start", "--sink-only"], cwd=zuvek.cwd, env=zuvek.env(),
                          capture_output=True, timeout=60, preexec_fn=block_and_ignore_stop_signals)
    assert done.returncode == 0, done.stderr
    pid = json.loads(done.stdout)["pid"]
    try:
        status = proc_status(pid)
        assert signal_bits(status["SigBlk"]) == set()
        # At most its own SIGPIPE is ignored, never the starter's SIGINT (32 and up belong to the C library).
        assert {n for n in signal_bits(status["SigIgn"]) if n < 32} <= {signal.SIGPIPE}
        began = time.monotonic()
        assert zuvek.run("daemon", "stop").json() == {"pid": pid, "status": "stopped"}
        # Ended by SIGTERM at its safe point, not by the SIGKILL that follows 4 s later.
        assert time.monotonic() - began < 3
    finally:
        if is_running(pid):
            os.killpg(pid, signal.SIGKILL)


def test_a_daemon_whose_program_file_was_replaced_is_still_recognised(zuvek, mail_service, tmp_path):
    setup_recipient(zuvek, mail_service)
    installed = tmp_path / "bin" / "zuvek"
    installed.parent.mkdir()
    shutil.copy2(zuvek.binary, installed)
    started = subprocess.run([str(installed), "daemon", "start", "--sink-only"], cwd=zuvek.cwd, env=zuvek.env(),
                             capture_output=True, timeout=60)
    assert started.returncode == 0, started.stderr
    pid = json.loads(started.stdout)["pid"]
    try:
        # An upgrade puts a new file in place; the running daemon's executable shows as deleted.
        upgrade = installed.with_name("zuvek.new")
        shutil.copy2(zuvek.binary, upgrade)
        os.rename(upgrade, installed)
        assert os.readlink(f"/proc/{pid}/exe").endswith(" (deleted)")
        run = lambda action: subprocess.run([str(installed), "daemon", action], cwd=zuvek.cwd, env=zuvek.env(),
                                            capture_output=True, timeout=60)
        status = run("status")
        assert status.returncode == 0, status.stderr
        assert json.loads(status.stdout)["status"] == "running"
        assert json.loads(run("stop").stdout) == {"pid": pid, "status": "stopped"}
    finally:
        if is_running(pid):
            os.killpg(pid, signal.SIGKILL)


def test_a_stop_cuts_a_webhook_retry_wait_short_and_records_the_event(zuvek, mail_service, daemons):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = queue(mail_service, recipient, payload_for(sender, recipient), sender.email)
    receiver = Receiver([(503, {"Retry-After": "60"}, "later")] * 6)
    try:
        done = daemons("--webhook-url", receiver.url)
        assert done.status == 0, done.stderr
        assert wait_until(lambda: receiver.requests)
        began = time.monotonic()
        assert zuvek.run("daemon", "stop").json()["status"] == "stopped"
        assert time.monotonic() - began < 3
    finally:
        receiver.close()
    assert len(receiver.requests) == 1
    [letter] = dead_letters(zuvek)
    record = as_dict(letter)
    assert (record["reason"], record["last_status"], record["last_response"]) == STOPPED
    assert record["envelope"]["attempt"] == 1 and record["envelope"]["data"]["msg_id"] == queued["msg_id"]
    path = inbox_dir(zuvek) / f"mail-{queued['received_at_ms']}-id{queued['msg_id']}.json"
    assert (f"zuvek error: {STOPPED[2]} (msg_id={queued['msg_id']}, full message preserved at '{path}')\n"
            in pid_file_log(zuvek).read_text())


def test_a_stop_during_a_slow_hook_records_every_undelivered_event_before_the_kill(zuvek, mail_service, daemons,
                                                                                    tmp_path):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = [queue(mail_service, recipient, payload_for(sender, recipient, text=f"m{i}"), sender.email)
              for i in range(4)]
    started = tmp_path / "started"
    # The stop's SIGTERM reaches the hook's group too: its end is the stop's cut, not a failed hook.
    done = daemons("--exec", f"echo $ZUVEK_TEXT >> {started}; exec sleep 60")
    assert done.status == 0, done.stderr
    assert wait_until(lambda: started.exists())
    began = time.monotonic()
    assert zuvek.run("daemon", "stop").json()["status"] == "stopped"
    # Ended at its safe point, before the SIGKILL that follows 4 s after the signal.
    assert time.monotonic() - began < 4
    assert started.read_text() == "m0\n"
    records = [as_dict(letter) for letter in dead_letters(zuvek)]
    assert [(r["reason"], r["last_status"], r["last_response"]) for r in records] == [STOPPED] * 4
    assert [r["envelope"]["data"]["msg_id"] for r in records] == [q["msg_id"] for q in queued]
    assert "exec hook failed" not in pid_file_log(zuvek).read_text()


def pid_file_log(zuvek) -> Path:
    [path] = config_dir(zuvek).glob("daemon-*.log")
    return path


def write_record(zuvek, recipient, pid):
    path = daemon_pid_path(zuvek, recipient)
    record = {"pid": pid, "email": recipient["email"], "mailbox_id": recipient["id"],
              "config_path": str(config_dir(zuvek) / "identity.json")}
    path.write_text(json.dumps(record, separators=(",", ":")))
    return path


def test_a_strangers_process_in_the_record_is_refused_and_left_alone(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    stranger = subprocess.Popen(["sleep", "60"])
    try:
        path = write_record(zuvek, recipient, stranger.pid)
        before = path.read_bytes()
        for action in ("stop", "status", "start"):
            done = zuvek.run("daemon", action, "--sink-only")
            assert done.status == 1 and done.stdout == ""
            assert (f"refusing to manage running pid {stranger.pid}: process cannot be verified as the zuvek daemon "
                    f"for '{recipient['email']}' (process executable '/usr/bin/sleep' is not the expected zuvek "
                    f"binary); control file '{path}' left untouched for manual inspection") in done.stderr
        assert stranger.poll() is None
        assert path.read_bytes() == before
    finally:
        stranger.kill()
        stranger.wait()


def test_a_dead_or_zombie_pid_in_the_record_is_cleaned_up(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    dead = subprocess.Popen(["true"])
    dead.wait()
    path = write_record(zuvek, recipient, dead.pid)
    assert zuvek.run("daemon", "status").json()["status"] == "stopped"
    assert not path.exists()

    zombie = subprocess.Popen(["true"])
    assert wait_until(lambda: not is_running(zombie.pid))  # exited, not yet reaped
    path = write_record(zuvek, recipient, zombie.pid)
    assert zuvek.run("daemon", "stop").json() == {"status": "not_running"}
    assert not path.exists()
    zombie.wait()


def test_start_after_the_daemon_died_replaces_its_record(zuvek, mail_service, daemons):
    recipient = setup_recipient(zuvek, mail_service)
    first = daemons("--sink-only").json()["pid"]
    os.killpg(first, signal.SIGKILL)
    assert wait_until(lambda: not is_running(first))
    assert zuvek.run("daemon", "status").json()["status"] == "stopped"
    first = daemons("--sink-only").json()["pid"]
    os.killpg(first, signal.SIGKILL)
    assert wait_until(lambda: not is_running(first))
    # The stale record is removed under the lock and a new daemon recorded in its place.
    second = daemons("--sink-only").json()
    assert second["status"] == "started" and second["pid"] != first
    assert json.loads(daemon_pid_path(zuvek, recipient).read_text())["pid"] == second["pid"]
    assert zuvek.run("daemon", "status").json()["status"] == "running"


def test_stop_without_a_config_directory_creates_nothing(zuvek, mail_service, tmp_path):
    empty = tmp_path / "nowhere"
    empty.mkdir()
    done = zuvek.run("daemon", "stop", cwd=empty)
    assert done.status == 1 and done.stdout == ""
    assert list(empty.iterdir()) == []


def test_eight_stops_while_delivering_lose_no_mail_and_leave_no_lock(zuvek, mail_service, daemons, tmp_path):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    box = mail_service.mailboxes[recipient["id"]]
    delivered = tmp_path / "delivered"
    delivered.touch()
    hook = f"echo $ZUVEK_REL_PATH >> {delivered}; sleep 0.01"
    queued = []
    for round_ in range(8):
        queued += [queue(mail_service, recipient, payload_for(sender, recipient, text=f"message {round_}.{i}"),
                         sender.email) for i in range(50)]
        before = len(delivered.read_text().splitlines())
        done = daemons("--exec", hook)
        assert done.status == 0, done.stderr
        # Stop in the middle of the batch's deliveries.
        assert wait_until(lambda: len(delivered.read_text().splitlines()) >= before + 3 + round_)
        stopped = zuvek.run("daemon", "stop")
        assert stopped.status == 0, stopped.stderr
        assert not is_running(done.json()["pid"])
        # No state lock (known_peers, seen_nonces, the inbox binding's) is left behind; the control lock
        # stays by design.
        assert [p.name for d in (config_dir(zuvek), inbox_dir(zuvek)) for p in d.iterdir()
                if ".lock" in p.name and not p.name.startswith("daemon-")] == []
        assert len(delivered.read_text().splitlines()) < len(queued)
        assert box.queue == []
    # Every event was handed to the hook or left one record of the stop that cut it short (its hook
    # may have written its line before the stop ended it).
    stopped = [as_dict(letter) for letter in dead_letters(zuvek)]
    assert {(r["reason"], r["last_status"], r["last_response"]) for r in stopped} == {STOPPED}
    recorded = [r["envelope"]["data"]["rel_path"] for r in stopped]
    assert len(recorded) == len(set(recorded)) >= 8
    names = {f"mail-{q['received_at_ms']}-id{q['msg_id']}.json" for q in queued}
    assert set(delivered.read_text().splitlines()) | set(recorded) == names
    done = daemons("--sink-only")
    assert done.status == 0
    assert wait_until(lambda: not box.queue, 30)
    zuvek.run("daemon", "stop")
    # Every start appended to the one log.
    assert pid_file_log(zuvek).read_text().count("[zuvek] identity=") == 9
    files = mail_files(zuvek)
    assert {f.name for f in files} == {f"mail-{q['received_at_ms']}-id{q['msg_id']}.json" for q in queued}
    texts = [json.loads(f.read_bytes())["text"] for f in files]
    assert sorted(texts) == sorted(f"message {r}.{i}" for r in range(8) for i in range(50))
