"""What a forever run writes to standard output and standard error when they are pipes: a reader
that is slow gets everything whole and in order, and one that never reads cannot keep a stop from
ending the run with its records."""
import fcntl
import json
import os
import select
import signal
import subprocess
import threading
import time

import pytest

from delivery_support import STOPPED, as_dict, dead_letters
from watch_support import inbox_dir, mail_files, new_sender, payload_for, queue, setup_recipient

F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)


def wait_for(condition, what: str, timeout: float = 10):
    give_up = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < give_up, f"still waiting for {what}"
        time.sleep(0.01)


def queue_many(mail_service, recipient, count: int, size=lambda i: 40) -> list:
    """Messages whose subject and text have about size(i) bytes (an event shows 512 of each at most)."""
    sender = new_sender(mail_service)
    return [queue(mail_service, recipient, payload_for(sender, recipient, text=f"m{i} " + "t" * size(i),
                                                        subject=f"s{i} " + "s" * size(i)), sender.email)
            for i in range(count)]


def start(zuvek, hook: str, stdout, stderr) -> subprocess.Popen:
    return subprocess.Popen([zuvek.binary, "wait", "--forever", "--exec", hook], cwd=zuvek.cwd, env=zuvek.env(),
                            stdout=stdout, stderr=stderr, start_new_session=True)


def end_with_sigterm(process: subprocess.Popen, timeout: float = 10) -> int:
    """Sends SIGTERM and gives the exit status; a run still going `timeout` seconds later is killed
    with its hooks and fails the test."""
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        pytest.fail(f"the run was still going {timeout} s after SIGTERM")


def settled(count, quiet: float = 0.5):
    """A condition that holds once count() has kept its value for `quiet` seconds."""
    seen = {"value": None, "since": 0.0}

    def check() -> bool:
        value, now = count(), time.monotonic()
        if value != seen["value"]:
            seen.update(value=value, since=now)
        return now - seen["since"] >= quiet

    return check


def is_full(write_end: int) -> bool:
    return not select.select([], [write_end], [], 0)[1]


def read_all(read_end: int) -> bytes:
    os.set_blocking(read_end, False)
    data = b""
    try:
        while chunk := os.read(read_end, 65536):
            data += chunk
    except BlockingIOError:
        pass
    return data


def lines_of(path) -> list:
    return path.read_text().split() if path.exists() else []


# (stream nobody reads, its size, hook): on standard output the events fill it; on standard error the
# two failure lines of every hook that fails.
UNREAD = [("stdout", 65536, "exit 0"), ("stderr", 4096, "exit 3")]


@pytest.mark.parametrize("stream,size,outcome", UNREAD, ids=[u[0] for u in UNREAD])
def test_a_stop_ends_a_write_to_a_pipe_nobody_reads(zuvek, mail_service, tmp_path, stream, size, outcome):
    recipient = setup_recipient(zuvek, mail_service)
    # Events of about 1.8 kB each: the run has twice as much to write as the pipe holds.
    queued = queue_many(mail_service, recipient, 80, size=lambda i: 600)
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, F_SETPIPE_SZ, size)
    delivered, other = tmp_path / "delivered", tmp_path / "other-stream"
    hook = f'echo "$ZUVEK_EVENT_ID" >> {delivered}; {outcome}'
    try:
        with open(other, "wb") as other_file:
            pipe_out = stream == "stdout"
            process = start(zuvek, hook, write_end if pipe_out else other_file, other_file if pipe_out else write_end)
            try:
                # Every message is stored and acknowledged, and the run is stuck on the full pipe.
                wait_for(lambda: mail_service.mailboxes[recipient["id"]].queue == [] and is_full(write_end),
                         "the acknowledgement and a full pipe")
                wait_for(settled(lambda: len(lines_of(delivered))), "the hooks to stop running")
                assert len(lines_of(delivered)) < len(queued)
            finally:
                status = end_with_sigterm(process)
        written = read_all(read_end)
    finally:
        os.close(read_end)
        os.close(write_end)
    assert status == 128 + signal.SIGTERM

    # Nothing stored is lost, and every acknowledged message has its record: its hook ran, or it has one
    # dead letter (its hook's failure, or the stop for those whose delivery the stop cut short or kept from
    # starting). The stop came after the deliveries that were made and before the ones that were not.
    assert len(mail_files(zuvek)) == len(queued)
    order = [q["msg_id"] for q in queued]
    records = [as_dict(letter) for letter in dead_letters(zuvek)]
    assert len({r["envelope"]["data"]["msg_id"] for r in records}) == len(records)
    stopped = [r for r in records if r["reason"] == STOPPED[0]]
    assert stopped and all((r["last_status"], r["last_response"]) == STOPPED[1:] for r in stopped)
    assert [r["envelope"]["data"]["msg_id"] for r in stopped] == order[len(order) - len(stopped):]
    failed = [r for r in records if r["reason"] != STOPPED[0]]
    assert all(r["reason"] == "exec_hook_nonzero_exit" for r in failed) and (outcome == "exit 3" or failed == [])
    ran, stopped_events = set(lines_of(delivered)), [r["envelope"]["event_id"] for r in stopped]
    assert {r["envelope"]["event_id"] for r in failed} <= ran
    # Only a hook under way when the stop came may have done its work too.
    assert ran & set(stopped_events) <= {stopped_events[0]}
    assert len(ran | set(stopped_events)) == len(queued)

    events = (written if pipe_out else other.read_bytes()).decode().split("\n")
    whole = [json.loads(line) for line in events[:-1]]
    if pipe_out:
        # What reached the pipe is the run's first events, in order, the last perhaps cut short.
        assert [e["data"]["msg_id"] for e in whole] == order[:len(whole)]
        assert len(whole) >= len(ran)
        assert [line for line in other.read_text().splitlines() if line.startswith("zuvek error:")] == [
            f"zuvek error: {STOPPED[2]} (msg_id={q['msg_id']}, full message preserved at "
            f"'{inbox_dir(zuvek)}/mail-{q['received_at_ms']}-id{q['msg_id']}.json')" for q in queued[-len(stopped):]]
    else:
        assert [e["data"]["msg_id"] for e in whole] == order
        assert written.startswith(b"[zuvek] identity=")


def test_a_slow_reader_gets_every_event_whole_and_in_order(zuvek, mail_service, tmp_path):
    recipient = setup_recipient(zuvek, mail_service)
    # Subjects and bodies of many sizes: events of 0.7 to 1.8 kB, through a pipe of one page.
    queued = queue_many(mail_service, recipient, 50, size=lambda i: (i * 97) % 600)
    delivered = tmp_path / "delivered"
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
    received = bytearray()

    def read_slowly():
        while chunk := os.read(read_end, 700):
            received.extend(chunk)
            time.sleep(0.002)

    reader = threading.Thread(target=read_slowly, daemon=True)
    reader.start()
    try:
        with open(tmp_path / "stderr", "wb") as err:
            process = start(zuvek, f'echo "$ZUVEK_EVENT_ID" >> {delivered}', write_end, err)
            os.close(write_end)
            write_end = -1
            try:
                wait_for(lambda: received.count(b"\n") == len(queued) and len(lines_of(delivered)) == len(queued),
                         "every event", timeout=30)
            finally:
                status = end_with_sigterm(process)
        reader.join(timeout=10)
        assert not reader.is_alive()
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)
    assert status == 128 + signal.SIGTERM
    events = [json.loads(line) for line in received.decode().splitlines()]
    assert [e["data"]["msg_id"] for e in events] == [q["msg_id"] for q in queued]
    assert [e["event_id"] for e in events] == lines_of(delivered)
    sizes = [len(line) for line in received.splitlines()]
    assert max(sizes) > 1500 and min(sizes) < 1000
    assert dead_letters(zuvek) == []
