"""The --exec hook: one /bin/sh run per stored message, the event in its environment."""
import json
import os
import pty
import signal
import socket
import stat
import subprocess
import time

import pytest

from delivery_support import (STOPPED, as_dict, dead_letters, is_running, read_env0, sha256_of, signal_bits,
                              verify_signature)
from mailservice import MAIL_DOMAIN  # noqa: F401
from watch_support import inbox_dir, mail_files, new_sender, payload_for, queue, run_until, setup_recipient

HOOK_VARIABLES = ["ZUVEK_IDENTITY", "ZUVEK_SERVER", "ZUVEK_CONFIG", "ZUVEK_INBOX_DIR", "ZUVEK_REL_PATH", "ZUVEK_FILE",
                  "ZUVEK_SHA256", "ZUVEK_EVENT_ID", "ZUVEK_KEY_ID", "ZUVEK_SIGNATURE", "ZUVEK_ENVELOPE", "ZUVEK_FROM",
                  "ZUVEK_TO", "ZUVEK_SUBJECT", "ZUVEK_SUBJECT_TRUNCATED", "ZUVEK_TEXT", "ZUVEK_BODY_TOTAL_BYTES",
                  "ZUVEK_BODY_TRUNCATED", "ZUVEK_RECEIVED_AT_MS"]


def run_once(zuvek, hook, env=None):
    return zuvek.run("wait", "--once", "--exec", hook, env=env)


def test_hook_sees_the_event_and_nothing_of_the_mail_reaches_a_shell(zuvek, mail_service, tmp_path):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    canary = tmp_path / "expanded"
    subject = f"$(touch {canary})\tand `touch {canary}` " + "s" * 600
    body = f"line one\r\n$(touch {canary})\n" + "b" * 600
    queued = queue(mail_service, recipient, payload_for(sender, recipient, text=body, subject=subject),
                   sender.email)
    out = tmp_path / "env"
    # An inherited variable of the same name is replaced.
    done = run_once(zuvek, f"env -0 > {out}", env={"ZUVEK_SUBJECT": "stale", "KEEP_ME": "kept"})
    assert done.status == 0, done.stderr
    assert not canary.exists()

    seen = read_env0(out)
    # The waiter's own environment and the event's variables, nothing more (the shell adds PWD).
    inherited = zuvek.env({"ZUVEK_SUBJECT": "stale", "KEEP_ME": "kept"})
    assert set(seen) == set(inherited) | set(HOOK_VARIABLES) | {"PWD"}
    assert {name: seen[name] for name in inherited if name != "ZUVEK_SUBJECT"} == \
        {name: value for name, value in inherited.items() if name != "ZUVEK_SUBJECT"}
    [mail] = mail_files(zuvek)
    config = os.path.realpath(zuvek.cwd) + "/.zuvek/identity.json"
    envelope_text = seen["ZUVEK_ENVELOPE"]
    envelope = json.loads(envelope_text)
    sanitized_subject = subject.replace("\t", " ")[:512]
    expected = {
        "ZUVEK_IDENTITY": recipient["email"], "ZUVEK_SERVER": mail_service.address, "ZUVEK_CONFIG": config,
        "ZUVEK_INBOX_DIR": str(inbox_dir(zuvek)), "ZUVEK_REL_PATH": mail.name, "ZUVEK_FILE": str(mail),
        "ZUVEK_SHA256": sha256_of(mail), "ZUVEK_EVENT_ID": envelope["event_id"],
        "ZUVEK_KEY_ID": recipient["key_id"], "ZUVEK_SIGNATURE": seen["ZUVEK_SIGNATURE"],
        "ZUVEK_ENVELOPE": envelope_text, "ZUVEK_FROM": sender.email, "ZUVEK_TO": recipient["email"],
        "ZUVEK_SUBJECT": sanitized_subject, "ZUVEK_SUBJECT_TRUNCATED": "true",
        "ZUVEK_TEXT": body.replace("\r", "")[:512], "ZUVEK_BODY_TOTAL_BYTES": str(len(body)),
        "ZUVEK_BODY_TRUNCATED": "true", "ZUVEK_RECEIVED_AT_MS": str(queued["received_at_ms"]),
    }
    assert {name: seen.get(name) for name in HOOK_VARIABLES} == expected
    assert verify_signature(recipient["ed25519_pubkey_hex"], envelope_text.encode(), seen["ZUVEK_SIGNATURE"])
    assert list(envelope) == ["envelope_version", "event_id", "event_type", "data_schema_version", "occurred_at",
                              "attempt", "key_id", "ed25519_pubkey", "data"]
    assert envelope["attempt"] == 1 and envelope["ed25519_pubkey"] == recipient["ed25519_pubkey_hex"]
    assert envelope["data"]["content_sha256"] == sha256_of(mail)
    assert envelope["data"]["msg_id"] == queued["msg_id"]
    assert envelope["event_id"][14] == "7" and envelope["event_id"][19] in "89ab"
    assert dead_letters(zuvek) == []


# Lists the descriptors open in the process that runs it, without opening any first.
LIST_DESCRIPTORS = ("import os, sys\n"
                    "def is_open(fd):\n"
                    "    try:\n"
                    "        os.fstat(fd)\n"
                    "        return True\n"
                    "    except OSError:\n"
                    "        return False\n"
                    "found = [str(fd) for fd in range(4096) if is_open(fd)]\n"
                    "open(sys.argv[1], 'w').write(' '.join(found))\n")


def test_hook_gets_only_the_standard_descriptors_and_default_sigpipe(zuvek, mail_service, tmp_path):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queue(mail_service, recipient, payload_for(sender, recipient), sender.email)
    script, fds, ignored = tmp_path / "list.py", tmp_path / "fds", tmp_path / "ignored"
    script.write_text(LIST_DESCRIPTORS)
    hook = f"sed -n 's/^SigIgn:\\t//p' /proc/$$/status > {ignored}; exec /usr/bin/python3 -I -S {script} {fds}"
    # A socket the waiter itself inherited without close-on-exec must not reach the hook either.
    with socket.socket() as inherited:
        done = subprocess.run([zuvek.binary, "wait", "--once", "--exec", hook], cwd=zuvek.cwd, env=zuvek.env(),
                              pass_fds=[inherited.fileno()], capture_output=True, timeout=60,
                              # The waiter is started with SIGPIPE ignored, as Python has it.
                              restore_signals=False)
    assert done.returncode == 0, done.stderr
    assert fds.read_text() == "0 1 2"
    assert signal.SIGPIPE not in signal_bits(ignored.read_text())


def test_failed_hook_is_reported_and_recorded_as_a_dead_letter(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = [queue(mail_service, recipient, payload_for(sender, recipient, text=f"m{i}"), sender.email)
              for i in range(2)]
    # The first message's hook fails; the second is still delivered.
    done = run_once(zuvek, 'test "$ZUVEK_TEXT" = m1 || exit 3')
    assert done.status == 0
    files = mail_files(zuvek)
    assert len(files) == 2
    first = str(inbox_dir(zuvek) / f"mail-{queued[0]['received_at_ms']}-id{queued[0]['msg_id']}.json")
    message = (f"--exec hook exited with non-zero status (3) for msg_id={queued[0]['msg_id']} "
               f"(full message preserved at '{first}')")
    lines = [line for line in done.stderr.splitlines() if line.startswith("zuvek error:")]
    assert lines == [f"zuvek error: {message}",
                     f"zuvek error: exec hook failed ({message}) (msg_id={queued[0]['msg_id']}, "
                     f"full message preserved at '{first}')"]
    [letter] = dead_letters(zuvek)
    assert [k for k, _ in letter] == ["envelope", "failed_at", "last_response", "last_status", "reason"]
    record = as_dict(letter)
    assert (record["reason"], record["last_status"], record["last_response"]) == ("exec_hook_nonzero_exit", 3, message)
    assert [k for k, _ in dict(letter)["envelope"]] == sorted(record["envelope"])
    assert [k for k, _ in dict(dict(letter)["envelope"])["data"]] == sorted(record["envelope"]["data"])
    assert record["envelope"]["data"]["msg_id"] == queued[0]["msg_id"]
    path = inbox_dir(zuvek) / "dead-letter.jsonl"
    assert stat.S_IMODE(path.stat().st_mode) == 0o600


@pytest.mark.parametrize("ignores_term", [False, True])
def test_a_stop_cuts_the_running_hook_short_and_records_every_undelivered_event(zuvek, mail_service, tmp_path,
                                                                                 ignores_term):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = [queue(mail_service, recipient, payload_for(sender, recipient, text=f"m{i}"), sender.email)
              for i in range(3)]
    pid_file, termed = tmp_path / "pid", tmp_path / "termed"
    # The first message is delivered; the second one's hook is still running when the stop comes; the
    # third one's never starts. The hook is sent SIGTERM at once; one that ignores it is killed 2 s later.
    running = (f"trap '' TERM; echo $$ > {pid_file}; exec sleep 60" if ignores_term else
               f"trap 'echo TERM > {termed}; kill $!; exit 3' TERM; echo $$ > {pid_file}; "
               "sleep 60 > /dev/null 2>&1 & wait")
    hook = f'test "$ZUVEK_TEXT" = m0 && exit 0; {running}'
    status, out, err, took = run_until(zuvek, lambda: pid_file.exists() and pid_file.read_text().strip(),
                                       "wait", "--forever", "--exec", hook)
    assert status == 128 + signal.SIGTERM, err
    if ignores_term:
        assert 2 <= took < 5
    else:
        assert termed.read_text() == "TERM\n" and took < 3
    assert not is_running(int(pid_file.read_text()))
    events = [json.loads(line) for line in out.splitlines()]
    assert [e["data"]["msg_id"] for e in events] == [q["msg_id"] for q in queued]
    records = [as_dict(letter) for letter in dead_letters(zuvek)]
    assert [(r["reason"], r["last_status"], r["last_response"]) for r in records] == [STOPPED] * 2
    # Each record carries the event as it was printed.
    assert [r["envelope"]["event_id"] for r in records] == [e["event_id"] for e in events[1:]]
    files = [inbox_dir(zuvek) / f"mail-{q['received_at_ms']}-id{q['msg_id']}.json" for q in queued]
    assert [line for line in err.splitlines() if line.startswith("zuvek error:")] == [
        f"zuvek error: {STOPPED[2]} (msg_id={q['msg_id']}, full message preserved at '{f}')"
        for q, f in zip(queued[1:], files[1:])]
    assert mail_service.mailboxes[recipient["id"]].queue == []


def group_and_parent(pid: int) -> tuple[int, int]:
    """The process group and the parent of a process, from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[2]), int(fields[1])


def ends_within(pid: int, secs: float = 10) -> bool:
    give_up = time.monotonic() + secs
    while is_running(pid) and time.monotonic() < give_up:
        time.sleep(0.01)
    return not is_running(pid)


def one_queued(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    return queue(mail_service, recipient, payload_for(sender, recipient), sender.email)


def written(path):
    return lambda: path.exists() and path.read_text().strip()


# With standard input not a terminal (as a harness, a supervisor or the daemon has it) the hook leads a
# group of its own, and a stop sent to the waiter alone reaches all of it: the work the hook started
# never finishes after its event was recorded as stopped. A part that ignores SIGTERM is killed with the
# group once the hook itself has ended.
@pytest.mark.parametrize("form", ["script", "background subshell", "subshell that ignores SIGTERM"])
def test_a_stop_reaches_what_the_hook_started(zuvek, mail_service, tmp_path, form):
    one_queued(zuvek, mail_service)
    worker, ready, log = tmp_path / "worker", tmp_path / "ready", tmp_path / "log"
    # The worker's pid, and the mark that it is under way (with SIGTERM ignored already where it ignores it).
    work = f"echo > {ready}; sleep 1.5; echo delivered >> {log}"
    if form == "script":
        script = zuvek.cwd / "on-mail.sh"
        script.write_text(f"#!/bin/sh\necho $$ > {worker}\n{work}\n")
        script.chmod(0o755)
        hook = "./on-mail.sh"
    else:
        ignore = "trap '' TERM; " if form == "subshell that ignores SIGTERM" else ""
        hook = f"({ignore}{work}) & echo $! > {worker}; wait"
    status, _, err, _ = run_until(zuvek, lambda: written(worker)() and ready.exists(), "wait", "--forever",
                                  "--exec", hook, stdin=subprocess.DEVNULL)
    assert status == 128 + signal.SIGTERM, err
    pid = int(worker.read_text())
    assert ends_within(pid)
    assert not log.exists()
    assert [(r["reason"], r["last_status"], r["last_response"]) for r in map(as_dict, dead_letters(zuvek))] == [STOPPED]


# A hook that ends with status 0 within the grace has delivered its event; any other end is stopped.
@pytest.mark.parametrize("code, letters", [(0, []), (4, [STOPPED])])
def test_a_hook_that_succeeds_within_the_grace_has_delivered(zuvek, mail_service, tmp_path, code, letters):
    one_queued(zuvek, mail_service)
    pid_file, finished = tmp_path / "pid", tmp_path / "finished"
    hook = (f"trap 'echo finished > {finished}; exit {code}' TERM; echo $$ > {pid_file}; "
            "sleep 60 > /dev/null 2>&1 & wait")
    status, _, err, _ = run_until(zuvek, written(pid_file), "wait", "--forever", "--exec", hook,
                                  stdin=subprocess.DEVNULL)
    assert status == 128 + signal.SIGTERM, err
    assert finished.read_text() == "finished\n"
    assert [(r["reason"], r["last_status"], r["last_response"]) for r in map(as_dict, dead_letters(zuvek))] == letters
    assert len([line for line in err.splitlines() if line.startswith("zuvek error:")]) == len(letters)


# Lives in a process group of its own until it is killed, its pid in the file named by its argument.
OWN_GROUP = ("import os, sys, time\n"
             "os.setpgid(0, 0)\n"
             "open(sys.argv[1], 'w').write(str(os.getpid()))\n"
             "time.sleep(60)\n")


# A process that left the hook's group on purpose is left alone, as `daemon stop` leaves one that left
# the session.
@pytest.mark.parametrize("leaves_by", ["setsid", "setpgid"])
def test_a_process_that_left_the_hooks_group_is_left_alone(zuvek, mail_service, tmp_path, leaves_by):
    one_queued(zuvek, mail_service)
    escaped = tmp_path / "escaped"
    if leaves_by == "setsid":
        starter = f"setsid sh -c 'echo $$ > {escaped}; exec sleep 60'"
    else:
        script = tmp_path / "own_group.py"
        script.write_text(OWN_GROUP)
        starter = f"/usr/bin/python3 -I -S {script} {escaped}"
    # Its standard streams are not the waiter's pipes, which would stay open as long as it runs.
    hook = f"{starter} < /dev/null > /dev/null 2>&1 & wait"
    try:
        status, _, err, _ = run_until(zuvek, written(escaped), "wait", "--forever", "--exec", hook,
                                      stdin=subprocess.DEVNULL)
        assert status == 128 + signal.SIGTERM, err
        pid = int(escaped.read_text())
        # A process the waiter killed would be gone long before this.
        time.sleep(0.5)
        assert is_running(pid)
        assert [as_dict(r)["reason"] for r in dead_letters(zuvek)] == [STOPPED[0]]
    finally:
        if escaped.exists() and escaped.read_text().strip():
            os.kill(int(escaped.read_text()), signal.SIGKILL)


# On a terminal the hook stays in the waiter's group, where Ctrl-C reaches it and where it may read the
# terminal; elsewhere it leads a group of its own.
@pytest.mark.parametrize("terminal", [False, True])
def test_the_hook_leads_its_own_group_unless_input_is_a_terminal(zuvek, mail_service, tmp_path, terminal):
    one_queued(zuvek, mail_service)
    pid_file = tmp_path / "pid"
    seen = {}

    def started():
        if not written(pid_file)():
            return False
        seen["hook"] = int(pid_file.read_text())
        seen["group"], seen["waiter"] = group_and_parent(seen["hook"])
        return True

    master, slave = pty.openpty() if terminal else (None, None)
    try:
        status, _, err, _ = run_until(zuvek, started, "wait", "--forever", "--exec",
                                      f"echo $$ > {pid_file}; exec sleep 60",
                                      stdin=slave if terminal else subprocess.DEVNULL)
    finally:
        if terminal:
            os.close(master)
            os.close(slave)
    assert status == 128 + signal.SIGTERM, err
    # The waiter was started in a session, and so a group, of its own.
    assert seen["group"] == (seen["waiter"] if terminal else seen["hook"])
    assert ends_within(seen["hook"])
