"""A stop that arrives while a waiter handles a large batch: no mail file is started after it, the
batch is not acknowledged and nothing of it is delivered or written as a dead letter; the next run
stores the rest without a duplicate file and delivers every message of the batch once, none refused
as a replay although the stopped run recorded every replay pair of the batch."""
import json
import os
import signal
import subprocess
import threading
from pathlib import Path

import pytest

from delivery_support import dead_letters
from mailservice import Reply
from watch_support import (config_path, inbox_dir, mail_file_bytes, mail_files, new_sender, payload_for, queue,
                           run_until, setup_recipient)

TERMINATED = 128 + signal.SIGTERM


def shim(zuvek) -> str:
    return str(Path(zuvek.binary).resolve().parent / "libfault_inject.so")


class Batch:
    """count waiting messages of one signed payload, sealed under one ephemeral key with a nonce of
    their own: each is a replay pair of its own, and thousands are sealed in a moment."""

    def __init__(self, zuvek, service, count: int):
        self.zuvek, self.service = zuvek, service
        self.recipient = setup_recipient(zuvek, service)
        sender = new_sender(service)
        self.sender = sender
        self.payload = payload_for(sender, self.recipient, text="one of many")
        ephemeral = os.urandom(32)
        self.queued = [queue(service, self.recipient, self.payload, sender.email, ephemeral_priv=ephemeral)
                       for _ in range(count)]

    @property
    def box(self):
        return self.service.mailboxes[self.recipient["id"]]

    def names(self, queued=None) -> list[str]:
        return [f"mail-{q['received_at_ms']}-id{q['msg_id']}.json" for q in (queued or self.queued)]

    def stored_names(self) -> list[str]:
        return sorted(p.name for p in mail_files(self.zuvek))

    def assert_all_waiting(self):
        """Nothing acknowledged: the service holds the whole batch still."""
        assert self.service.requests_to("DELETE /v1/messages/{id}") == []
        assert [m["msg_id"] for m in self.box.queue] == [q["msg_id"] for q in self.queued]

    def assert_recorded(self):
        """The pin and every replay pair of the batch, under its own msg_id, are on disk."""
        state = config_path(self.zuvek).parent
        assert f"ed25519:{self.sender.email}" in json.loads((state / "known_peers.json").read_text())
        pairs = dict(json.loads((state / "seen_nonces.json").read_text()))
        assert pairs == {f"{q['ephemeral_pubkey']}:{q['nonce']}": q["msg_id"] for q in self.queued}

    def assert_stored_whole(self):
        assert self.stored_names() == sorted(self.names())
        for q, name in zip(self.queued, self.names()):
            assert (inbox_dir(self.zuvek) / name).read_bytes() == mail_file_bytes(self.payload, q["received_at_ms"])


# The stopped run in each form that stores a batch; the next run delivers through a hook.
FORMS = {"wait --forever": ["wait", "--forever", "--exec"], "daemon": ["daemon", "--exec"], "pop": ["pop"]}


@pytest.mark.parametrize("form", FORMS)
def test_a_stop_while_storing_starts_no_further_file_and_the_next_run_stores_the_rest_once(zuvek, mail_service,
                                                                                            tmp_path, form):
    batch = Batch(zuvek, mail_service, 30)
    log = tmp_path / "delivered"
    hook = f'printf "%s\\n" "$ZUVEK_REL_PATH" >> {log}'
    args = FORMS[form] + ([hook] if form != "pop" else [])
    # The stop arrives as the tenth mail file is begun: that one is finished, no other is started.
    stopped = zuvek.run(*args, env={"LD_PRELOAD": shim(zuvek), "ZUVEK_FAULT": "tmpfile:10:term"})
    assert stopped.status == TERMINATED, stopped.stderr
    assert stopped.stdout == ""
    assert batch.stored_names() == sorted(batch.names(batch.queued[:10]))
    batch.assert_all_waiting()
    assert not log.exists()
    assert dead_letters(zuvek) == []
    assert "zuvek error" not in stopped.stderr and "zuvek warn" not in stopped.stderr
    batch.assert_recorded()

    status, _, err, _ = run_until(zuvek, lambda: len(log.read_text().splitlines()) == 30 if log.exists() else False,
                                  "wait", "--forever", "--exec", hook)
    assert status == TERMINATED, err
    assert "zuvek warn" not in err and "zuvek error" not in err
    batch.assert_stored_whole()
    assert sorted(log.read_text().splitlines()) == sorted(batch.names())
    assert [ids for _, _, ids in mail_service.acks] == [[q["msg_id"] for q in batch.queued]]
    assert batch.box.queue == []
    assert dead_letters(zuvek) == []

    # A true replay, the first message's pair under another msg_id, is still refused.
    first = batch.queued[0]
    again = mail_service.enqueue(batch.box, first["ephemeral_pubkey"], first["nonce"], first["ciphertext_b64"],
                                 first["verified_from"])
    refused = zuvek.run("pop")
    assert (refused.status, refused.stdout) == (0, "[]\n"), refused.stderr
    assert f"dropped msg_id={again['msg_id']} from {batch.sender.email} (replay nonce rejected" in refused.stderr
    assert batch.box.queue == []


def test_a_stop_right_after_the_fetch_opens_no_further_message_and_stores_nothing(zuvek, mail_service):
    batch = Batch(zuvek, mail_service, 1000)
    box = batch.box
    body = {"id": box.id, "count": len(box.queue), "remaining_slots": 0, "messages": [dict(m) for m in box.queue]}
    started = threading.Event()
    holder = {}

    def stop():
        started.wait(10)
        holder["process"].send_signal(signal.SIGTERM)

    # The stop comes once the program has read the whole reply and closed the connection, as it
    # begins to open the messages.
    mail_service.push("GET /v1/messages/{id}", Reply(200, body, keep_open=True, after_sent=stop))
    process = subprocess.Popen([zuvek.binary, "wait", "--forever", "--sink-only"], cwd=zuvek.cwd, env=zuvek.env(),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    holder["process"] = process
    started.set()
    try:
        out, err = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
    assert process.returncode == TERMINATED, err
    assert out == b"" and b"zuvek warn" not in err and b"zuvek error" not in err
    assert mail_files(zuvek) == []
    batch.assert_all_waiting()
