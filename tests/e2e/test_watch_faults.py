"""pop when a write, flush, rename, link, unlink or send fails, the process is killed there, or a
SIGTERM arrives there or while the routine waits: nothing acknowledged is missing from the inbox,
nothing unacknowledged is lost on the server, a stop leaves no lock, and a later pop stores it all."""
import json
import os
import stat
import signal
import subprocess
import time
from pathlib import Path

import pytest

from mailservice import Reply
from watch_support import config_path, inbox_dir, mail_file_bytes, mail_files, new_sender, payload_for, queue, setup_recipient

CALLS = ("write", "fsync", "rename", "link", "unlink", "send")


def shim(zuvek) -> str:
    return str(Path(zuvek.binary).resolve().parent / "libfault_inject.so")


class Batch:
    """Two stored messages from a first-time signed sender and one to drop for its recipient."""

    def __init__(self, zuvek, service):
        self.zuvek, self.service = zuvek, service
        self.recipient = setup_recipient(zuvek, service)
        sender = new_sender(service)
        self.kept = {}
        for text in ("one", "two"):
            payload = payload_for(sender, self.recipient, text=text)
            queued = queue(service, self.recipient, payload, sender.email)
            self.kept[queued["msg_id"]] = (queued, payload)
        stranger = dict(self.recipient, email="someone-else@mail.zuvek.example")
        self.dropped = queue(service, self.recipient, payload_for(sender, stranger), sender.email)["msg_id"]

    @property
    def box(self):
        return self.service.mailboxes[self.recipient["id"]]

    def file_of(self, msg_id) -> Path:
        queued, _ = self.kept[msg_id]
        return inbox_dir(self.zuvek) / f"mail-{queued['received_at_ms']}-id{msg_id}.json"

    def expected_bytes(self, msg_id) -> bytes:
        queued, payload = self.kept[msg_id]
        return mail_file_bytes(payload, queued["received_at_ms"])

    def assert_nothing_lost(self):
        """Every message is on the server still, or acknowledged with its exact mail file on disk."""
        waiting = {m["msg_id"] for m in self.box.queue}
        for msg_id in self.kept:
            if msg_id not in waiting:
                assert self.file_of(msg_id).read_bytes() == self.expected_bytes(msg_id)
        names = {p.name for p in mail_files(self.zuvek)}
        assert names <= {self.file_of(i).name for i in self.kept}

    def locks(self) -> list[str]:
        return sorted(p.name for p in config_path(self.zuvek).parent.glob("*.lock"))

    def assert_recovers(self):
        done = self.zuvek.run("pop")
        assert done.status == 0, done.stderr
        assert self.box.queue == []
        for msg_id in self.kept:
            assert self.file_of(msg_id).read_bytes() == self.expected_bytes(msg_id)
        assert len(mail_files(self.zuvek)) == 2
        assert self.locks() == []


def counted_calls(zuvek, service, tmp_path) -> dict:
    """How often a clean pop of the batch makes each call."""
    batch = Batch(zuvek, service)
    report = tmp_path / "counts"
    done = zuvek.run("pop", env={"LD_PRELOAD": shim(zuvek), "ZUVEK_FAULT_COUNT": str(report)})
    assert done.status == 0, done.stderr
    batch.assert_recovers()
    return {name: int(n) for name, n in (line.split() for line in report.read_text().splitlines())}


@pytest.fixture
def counts(zuvek, mail_service, tmp_path):
    return counted_calls(zuvek, mail_service, tmp_path)


@pytest.mark.parametrize("action", ["enospc", "kill", "term"])
def test_a_fault_at_any_call_of_a_pop_loses_no_mail(zuvek, mail_service, counts, action):
    struck = 0
    for call in CALLS:
        for n in range(1, counts[call] + 1):
            for path in (zuvek.cwd / ".zuvek").glob("*"):
                if path.is_file():
                    path.unlink()
            inbox = inbox_dir(zuvek)
            if inbox.exists():
                for path in inbox.iterdir():
                    path.unlink()
            batch = Batch(zuvek, mail_service)
            done = zuvek.run("pop", env={"LD_PRELOAD": shim(zuvek), "ZUVEK_FAULT": f"{call}:{n}:{action}"})
            where = f"{action} at {call} #{n}: {done.stderr!r}"
            if action == "kill":
                assert done.status == -signal.SIGKILL, where
            elif action == "term":
                assert done.status == 128 + signal.SIGTERM, where
                assert batch.locks() == [], where
            else:
                assert done.status in (0, 1), where
                # A lock is released by deleting its file; only a failed deletion leaves it.
                if call != "unlink":
                    assert batch.locks() == [], where
            batch.assert_nothing_lost()
            # A lock left by a kill blocks nothing: its holder is gone. One whose deletion failed
            # belongs to a run that ended well, and the recovering pop, having nothing to fetch,
            # takes no lock that would clear it.
            if action == "enospc" and call == "unlink":
                for name in batch.locks():
                    (config_path(zuvek).parent / name).unlink()
            batch.assert_recovers()
            struck += 1
    assert struck == sum(counts[c] for c in CALLS)


def run_until(zuvek, seen, *args):
    """Starts the program, waits until `seen()` holds, then sends it SIGTERM."""
    process = subprocess.Popen([zuvek.binary, *args], cwd=zuvek.cwd, env=zuvek.env(), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    give_up = time.monotonic() + 10
    while not seen() and time.monotonic() < give_up:
        time.sleep(0.01)
    assert seen()
    time.sleep(0.05)
    stopped_at = time.monotonic()
    process.send_signal(signal.SIGTERM)
    out, err = process.communicate(timeout=10)
    return process.returncode, out.decode(), err.decode(), time.monotonic() - stopped_at


def test_sigterm_while_waiting_for_the_wake_reply_or_the_fetch_ends_at_once_and_keeps_the_mail(zuvek, mail_service):
    batch = Batch(zuvek, mail_service)
    mail_service.push_udp(None)
    status, out, err, took = run_until(zuvek, lambda: mail_service.datagrams, "pop")
    assert (status, out, err) == (128 + signal.SIGTERM, "", "")
    assert took < 0.5
    assert len(batch.box.queue) == 3 and mail_files(zuvek) == [] and batch.locks() == []

    box = batch.box
    held = Reply(200, {"id": box.id, "count": 3, "remaining_slots": 97, "messages": [dict(m) for m in box.queue]},
                 delay=2)
    mail_service.push("GET /v1/messages/{id}", held)
    status, out, err, took = run_until(zuvek, lambda: mail_service.requests_to("GET /v1/messages/{id}"), "pop")
    assert (status, out, err) == (128 + signal.SIGTERM, "", "")
    assert took < 0.5
    assert mail_service.requests_to("DELETE /v1/messages/{id}") == []
    assert len(batch.box.queue) == 3 and mail_files(zuvek) == [] and batch.locks() == []
    batch.assert_recovers()


def test_sigterm_during_the_acknowledgement_lets_it_finish_and_prints_the_outcome(zuvek, mail_service):
    batch = Batch(zuvek, mail_service)
    mail_service.push("DELETE /v1/messages/{id}", Reply(200, {"deleted": 3}, delay=1))
    status, out, err, took = run_until(zuvek, lambda: mail_service.requests_to("DELETE /v1/messages/{id}"), "pop")
    assert status == 128 + signal.SIGTERM
    assert sorted(m["text"] for m in json.loads(out)) == ["one", "two"]
    assert err.startswith(f"zuvek warn: dropped msg_id={batch.dropped} ")
    for msg_id in batch.kept:
        assert batch.file_of(msg_id).read_bytes() == batch.expected_bytes(msg_id)
    assert batch.locks() == []


def test_a_second_sigterm_ends_the_process_at_once(zuvek, mail_service):
    batch = Batch(zuvek, mail_service)
    mail_service.push("DELETE /v1/messages/{id}", Reply(200, {"deleted": 3}, delay=1.2))
    process = subprocess.Popen([zuvek.binary, "pop"], cwd=zuvek.cwd, env=zuvek.env(), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    give_up = time.monotonic() + 10
    while not mail_service.requests_to("DELETE /v1/messages/{id}") and time.monotonic() < give_up:
        time.sleep(0.01)
    started = time.monotonic()
    process.send_signal(signal.SIGTERM)
    time.sleep(0.1)
    process.send_signal(signal.SIGTERM)
    process.communicate(timeout=10)
    assert process.returncode == 128 + signal.SIGTERM
    assert time.monotonic() - started < 0.8
    # Stored before the acknowledgement went out; the server keeps it all the same.
    for msg_id in batch.kept:
        assert batch.file_of(msg_id).read_bytes() == batch.expected_bytes(msg_id)


def test_sigterm_ends_a_forever_run_in_its_idle_sleep(zuvek, mail_service):
    batch = Batch(zuvek, mail_service)
    # Once the batch is acknowledged the run sleeps 5 seconds or more before its next check.
    status, out, err, took = run_until(zuvek, lambda: batch.box.queue == [], "wait", "--forever", "--sink-only")
    assert status == 128 + signal.SIGTERM
    assert took < 0.5
    assert len(mail_files(zuvek)) == 2 and batch.locks() == []


@pytest.mark.parametrize("name,fails", [("seen_nonces.json", True), ("known_peers.json", True),
                                        (".identity.last_activity_ms", False)])
def test_a_fifo_in_place_of_a_state_file_never_blocks_the_run(zuvek, mail_service, name, fails):
    batch = Batch(zuvek, mail_service)
    fifo = config_path(zuvek).parent / name
    os.mkfifo(fifo)
    done = zuvek.run("pop", timeout=20)
    assert done.status == (1 if fails else 0), done.stderr
    if fails:
        assert "(unpersisted messages retained on server)" in done.stderr
        # The recipient check needs no state file: only that drop is acknowledged.
        assert sorted(m["msg_id"] for m in batch.box.queue) == sorted(batch.kept) and mail_files(zuvek) == []
    batch.assert_nothing_lost()
    assert batch.locks() == []
    if fails:
        assert stat.S_ISFIFO(fifo.stat().st_mode)
    else:  # the marker is replaced as a whole, as always
        assert fifo.read_text().isdigit()
    fifo.unlink()
    batch.assert_recovers()
