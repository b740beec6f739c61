"""pop when a write, flush, rename, link, unlink or send fails, the process is killed there, or a
SIGTERM arrives there or while the routine waits, on every way the inbox's file system may allow
mail files to be published: nothing acknowledged is missing from the inbox, no mail name shows
partial bytes, nothing unacknowledged is lost on the server, a stop leaves no lock, and a later pop
stores it all."""
import json
import os
import stat
import signal
import subprocess
import time
from pathlib import Path

import pytest

import mailservice
from delivery_support import STOPPED, as_dict, dead_letters
from mailservice import Close, Raw, Reply
from watch_support import (config_path, inbox_dir, mail_file_bytes, mail_files, new_sender, payload_for, queue, run_until,
                           setup_recipient)

CALLS = ("write", "fsync", "rename", "link", "renameat2", "tmpfile", "unlink", "send")

# The ways a file system lets a mail file be published, with the calls it refuses for each: an
# unnamed file linked to its name; a hidden temporary linked, or renamed without replacing; the
# name itself created and written.
WAYS = {"unnamed": "", "linked": "tmpfile", "renamed": "tmpfile,link", "direct": "tmpfile,link,renameat2"}
# The calls that publish each message (once each of two) in that way.
PUBLISHING = {"unnamed": {"tmpfile": 2, "renameat2": 0}, "linked": {"tmpfile": 2, "renameat2": 0},
              "renamed": {"tmpfile": 2, "renameat2": 2}, "direct": {"tmpfile": 2, "renameat2": 2}}


def shim(zuvek) -> str:
    return str(Path(zuvek.binary).resolve().parent / "libfault_inject.so")


def shimmed(zuvek, way: str, **more) -> dict:
    return {"LD_PRELOAD": shim(zuvek), "ZUVEK_REFUSE": WAYS[way], **more}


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

    def assert_names_hold_whole_mail(self):
        """No mail name shows an empty or partial file, acknowledged or not."""
        for msg_id in self.kept:
            if self.file_of(msg_id).exists():
                assert self.file_of(msg_id).read_bytes() == self.expected_bytes(msg_id)

    def temporaries(self) -> list[str]:
        inbox = inbox_dir(self.zuvek)
        return sorted(p.name for p in inbox.iterdir() if p.name.startswith(".mail-")) if inbox.exists() else []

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


def counted_calls(zuvek, service, tmp_path, way="unnamed") -> dict:
    """How often a clean pop of the batch makes each call."""
    batch = Batch(zuvek, service)
    report = tmp_path / "counts"
    done = zuvek.run("pop", env=shimmed(zuvek, way, ZUVEK_FAULT_COUNT=str(report)))
    assert done.status == 0, done.stderr
    assert batch.temporaries() == []
    batch.assert_recovers()
    return {name: int(n) for name, n in (line.split() for line in report.read_text().splitlines())}


def clear_state(zuvek):
    for path in (zuvek.cwd / ".zuvek").glob("*"):
        if path.is_file():
            path.unlink()
    inbox = inbox_dir(zuvek)
    if inbox.exists():
        for path in inbox.iterdir():
            path.unlink()


@pytest.mark.parametrize("way", WAYS)
def test_each_way_of_publishing_stores_the_mail_whole_and_leaves_no_temporary(zuvek, mail_service, tmp_path, way):
    counts = counted_calls(zuvek, mail_service, tmp_path, way)
    assert {call: counts[call] for call in PUBLISHING[way]} == PUBLISHING[way], counts


# A kill where the name itself is written can leave part of the bytes under it: that way is the
# last resort of a file system that allows nothing better, and is struck only with failures.
@pytest.mark.parametrize("way,action", [(w, a) for w in WAYS for a in ("enospc", "kill", "term")
                                        if (w, a) != ("direct", "kill")])
def test_a_fault_at_any_call_of_a_pop_loses_no_mail(zuvek, mail_service, tmp_path, way, action):
    counts = counted_calls(zuvek, mail_service, tmp_path, way)
    struck = 0
    for call in CALLS:
        for n in range(1, counts[call] + 1):
            clear_state(zuvek)
            batch = Batch(zuvek, mail_service)
            done = zuvek.run("pop", env=shimmed(zuvek, way, ZUVEK_FAULT=f"{call}:{n}:{action}"))
            where = f"{way}: {action} at {call} #{n}: {done.stderr!r}"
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
            if way != "direct":
                batch.assert_names_hold_whole_mail()
            # An unnamed file goes with the process; a hidden temporary stays only where the
            # process was killed before it could remove it, or its removal failed.
            if way == "unnamed" or (action != "kill" and call != "unlink"):
                assert batch.temporaries() == [], where
            # A lock left by a kill blocks nothing: its holder is gone. One whose deletion failed
            # belongs to a run that ended well, and the recovering pop, having nothing to fetch,
            # takes no lock that would clear it.
            if action == "enospc" and call == "unlink":
                for name in batch.locks():
                    (config_path(zuvek).parent / name).unlink()
            batch.assert_recovers()
            struck += 1
    assert struck == sum(counts[c] for c in CALLS)


def age(path: Path, secs: int):
    then = time.time() - secs
    os.utime(path, (then, then), follow_symlinks=False)


def test_a_later_run_removes_the_old_temporary_of_a_killed_writer_and_nothing_else(zuvek, mail_service):
    batch = Batch(zuvek, mail_service)
    killed = zuvek.run("pop", env=shimmed(zuvek, "linked", ZUVEK_FAULT="link:1:kill"))
    assert killed.status == -signal.SIGKILL
    [left] = batch.temporaries()
    inbox = inbox_dir(zuvek)
    assert (inbox / left).read_bytes() in {batch.expected_bytes(i) for i in batch.kept}
    writer = int(left.split(".")[3])
    # Young, it stays while the next run stores the mail.
    batch.assert_recovers()
    assert batch.temporaries() == [left]

    others = {f".mail-id7.tmp.{writer}.0000000a": "young", f".mail-id7.tmp.{os.getpid()}.0000000b": "live writer",
              f".mail-id7.tmp.{writer}.0000000c": "directory", f".mail-id7.tmp.{writer}.0000000C": "other name"}
    for name, what in others.items():
        if what == "directory":
            (inbox / name).mkdir()
        else:
            (inbox / name).write_text("{}")
        age(inbox / name, 9 * 60 if what == "young" else 11 * 60)
    age(inbox / left, 11 * 60)
    done = zuvek.run("pop")
    assert (done.status, done.stdout, done.stderr) == (0, "[]\n", "")
    assert batch.temporaries() == sorted(others)
    assert len(mail_files(zuvek)) == 2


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


def deleting(answer=None, delay: float = 0.0):
    """A DELETE route on which the server deletes the listed messages at once, then gives `answer`
    (its own 200 when None) `delay` seconds later."""
    def handler(service, request, params):
        done = mailservice._messages_delete(service, request, params)
        if answer is not None:
            return answer
        done.delay = delay
        return done
    return handler


SILENT = Raw(b"", keep_open=True)  # no answer at all, the connection held until the client closes it

# What the server does with the acknowledgement that a stop meets: whether it deletes the batch,
# the route or scripted answer, and whether the undelivered messages are then recorded. Only a
# whole reply outside 200-299 tells that the server did not take it; any other ending may hide a
# deletion, and then the dead letters are the events' only record.
AFTER_A_STOP = {
    "answered": (True, deleting(delay=0.5), True),
    "answered-late": (True, deleting(delay=3), True),
    "never-answered": (True, deleting(SILENT), True),
    "kept-unanswered": (False, SILENT, True),
    "rejected": (False, Reply(500, {"error": "busy"}, delay=0.5), False),
}


def curl_road(zuvek, curl: bool) -> dict:
    """The run's environment for the plain road or the road through curl."""
    return {"env": zuvek.https_env(), "server": False} if curl else {}


def assert_records(zuvek, batch, recorded: bool, deleted: bool):
    records = [as_dict(letter) for letter in dead_letters(zuvek)]
    if recorded:
        # One line for each message whose delivery did not complete.
        assert [(r["reason"], r["last_status"], r["last_response"]) for r in records] == [STOPPED] * 2
        assert sorted(r["envelope"]["data"]["msg_id"] for r in records) == sorted(batch.kept)
    else:
        assert records == []
    if deleted:
        assert batch.box.queue == []
    else:
        # Still on the server: they come again, to the same files, and a later run delivers them.
        assert len(batch.box.queue) == 3
        batch.assert_recovers()


@pytest.mark.parametrize("curl", [False, True], ids=["plain", "curl"])
@pytest.mark.parametrize("case", AFTER_A_STOP)
def test_after_a_stop_the_acknowledgement_has_one_short_attempt_and_decides_the_records(zuvek, mail_service, tmp_path,
                                                                                       case, curl):
    deletes, answer, recorded = AFTER_A_STOP[case]
    batch = Batch(zuvek, mail_service)
    if deletes:
        mail_service.add_route("DELETE", "/v1/messages/{id}", answer)
    else:
        mail_service.push("DELETE /v1/messages/{id}", answer)
    hooked = tmp_path / "hooked"
    status, out, err, took = run_until(zuvek, lambda: mail_service.requests_to("DELETE /v1/messages/{id}"),
                                       "wait", "--forever", "--exec", f"touch {hooked}; exec sleep 60",
                                       **curl_road(zuvek, curl))
    assert status == 128 + signal.SIGTERM, err
    # One attempt, cut one second after the stop when the server is silent; retries would take 30 s.
    assert len(mail_service.requests_to("DELETE /v1/messages/{id}")) == 1
    assert took < 6
    assert not hooked.exists()
    assert_records(zuvek, batch, recorded, deletes)


def refusing_after_the_first_fetch():
    """A fetch route after whose first answer the service stops listening: that batch's
    acknowledgement is refused."""
    fetched = []

    def handler(service, request, params):
        answer = mailservice._messages_get(service, request, params)
        if not fetched:
            fetched.append(request)
            service.refuse_connections()
        return answer
    return handler


@pytest.mark.parametrize("curl", [False, True], ids=["plain", "curl"])
@pytest.mark.parametrize("case", ["closed", "refused"])
def test_an_acknowledgement_that_ended_without_an_answer_decides_the_records_of_a_stop_in_the_hook(
        zuvek, mail_service, tmp_path, case, curl):
    batch = Batch(zuvek, mail_service)
    if case == "closed":
        # The server deletes the batch and closes the connection without a word: it may have taken it.
        mail_service.add_route("DELETE", "/v1/messages/{id}", deleting(Close()))
    else:
        # No connection could be made: the server cannot have taken it.
        mail_service.add_route("GET", "/v1/messages/{id}", refusing_after_the_first_fetch())
    hooked = tmp_path / "hooked"
    status, out, err, took = run_until(zuvek, hooked.exists, "wait", "--forever", "--exec",
                                       f"touch {hooked}; exec sleep 60", **curl_road(zuvek, curl))
    assert status == 128 + signal.SIGTERM, err
    assert took < 6
    if case == "refused":
        assert mail_service.requests_to("DELETE /v1/messages/{id}") == []
        mail_service.accept_connections()
    assert_records(zuvek, batch, case == "closed", case == "closed")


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
