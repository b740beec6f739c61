"""pop and wait against the loopback service: store, then acknowledge; the wake datagram."""
import hashlib
import json
import os
import re
import stat
import struct
import subprocess

import pytest

from watch_support import (inbox_dir, mail_file_bytes, mail_files, new_sender, payload_for, queue,  # noqa
                           setup_recipient, stored_payload)
from account_identity import error_line  # noqa: E402 (its path comes with watch_support)
from mailservice import Reply


def test_pop_stores_the_message_then_acknowledges_it(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    payload = payload_for(sender, recipient, text="first line\nsecond", message_id="msg_" + "a" * 32)
    queued = queue(mail_service, recipient, payload, sender.email)

    done = zuvek.run("pop")
    assert (done.status, done.stderr) == (0, "")
    expected = stored_payload(payload, queued["received_at_ms"])
    assert json.loads(done.stdout) == [expected]
    assert done.stdout == json.dumps([expected], separators=(",", ":"), ensure_ascii=False) + "\n"

    name = f"mail-{queued['received_at_ms']}-id{queued['msg_id']}.json"
    path = inbox_dir(zuvek) / name
    assert path.read_bytes() == mail_file_bytes(payload, queued["received_at_ms"])
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    assert [p.name for p in inbox_dir(zuvek).iterdir()] == [name]  # no temporary file stays behind

    # The order on the wire: the datagram, the fetch, then the acknowledgement of what was stored.
    routes = [r.route for r in mail_service.api_requests()]
    assert routes == ["GET /v1/messages/{id}", "DELETE /v1/messages/{id}"]
    fetch, delete = mail_service.api_requests()
    assert fetch.target == f"/v1/messages/{recipient['id']}?probe=1&wake=legacy"
    assert fetch.header("Authorization") == "Bearer " + recipient["token"]
    assert delete.target == f"/v1/messages/{recipient['id']}?wake=legacy"
    assert delete.body == json.dumps({"msg_ids": [queued["msg_id"]]}, separators=(",", ":")).encode()
    assert mail_service.acks == [(recipient["id"], "legacy", [queued["msg_id"]])]
    assert mail_service.mailboxes[recipient["id"]].queue == []

    wake = mail_service.wakes[0]
    assert wake.valid and wake.mailbox_id == recipient["id"] and wake.mode == 0
    digest = hashlib.sha256(recipient["token"].strip().encode()).digest()
    assert wake.data[17:] == hashlib.sha256(digest + wake.data[:17]).digest()[:16]
    assert wake.data[:8] == struct.pack("<Q", recipient["id"])


def test_pop_with_nothing_waiting_prints_an_empty_list(zuvek, mail_service):
    setup_recipient(zuvek, mail_service)
    done = zuvek.run("pop")
    assert (done.status, done.stdout, done.stderr) == (0, "[]\n", "")
    # The wake reply said there is nothing to fetch: no HTTP request at all.
    assert mail_service.api_requests() == []
    assert mail_files(zuvek) == []


def test_mail_and_its_directory_entry_are_on_disk_before_the_acknowledgement(zuvek, mail_service, tmp_path):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = [queue(mail_service, recipient, payload_for(sender, recipient, text=t), sender.email) for t in "ab"]
    trace = tmp_path / "trace"
    subprocess.run(["strace", "-f", "-y", "-s", "60", "-e", "trace=openat,fsync,fdatasync,linkat,rename,sendto", "-o",
                    str(trace), zuvek.binary, "pop"], cwd=zuvek.cwd, env=zuvek.env(), check=True, capture_output=True,
                   timeout=60)
    calls = [line.split(None, 1)[1] for line in trace.read_text().splitlines() if "(" in line]
    delete = next(i for i, call in enumerate(calls) if call.startswith("sendto(") and '"DELETE ' in call)
    inbox = str(inbox_dir(zuvek))
    for message in queued:
        name = f"{inbox}/mail-{message['received_at_ms']}-id{message['msg_id']}.json"
        # The bytes go into a file without a name in the inbox, which is flushed, then linked to the mail
        # file's name; the directory holding the new entry is flushed before the DELETE goes out.
        linked = next(i for i, call in enumerate(calls) if call.startswith("linkat(") and f'"{name}"' in call)
        assert "AT_SYMLINK_FOLLOW" in calls[linked] and "AT_EMPTY_PATH" not in calls[linked], calls[linked]
        fd = re.search(r'"/proc/self/fd/(\d+)"', calls[linked]).group(1)
        created = max(i for i, call in enumerate(calls[:linked])
                      if call.startswith("openat(") and "O_TMPFILE" in call and f"= {fd}<{inbox}/" in call)
        assert f'"{inbox}"' in calls[created] and "0600" in calls[created], calls[created]
        assert any(call.startswith(f"fsync({fd}<") for call in calls[created:linked]), calls[created:linked + 1]
        assert any(call.startswith("fsync(") and f"<{inbox}>)" in call for call in calls[linked:delete]), calls
        assert linked < delete
    # The trust files are each written once for the whole batch, before the mail files.
    for name in ("known_peers.json", "seen_nonces.json"):
        writes = [i for i, call in enumerate(calls) if call.startswith("rename(") and f'/{name}"' in call]
        assert len(writes) == 1 and writes[0] < min(i for i, c in enumerate(calls) if c.startswith("linkat(")), calls
    assert mail_service.acks == [(recipient["id"], "legacy", [m["msg_id"] for m in queued])]


def test_two_pops_at_once_store_each_message_once(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = [queue(mail_service, recipient, payload_for(sender, recipient, text=f"m{i}"), sender.email)
              for i in range(12)]
    runs = [subprocess.Popen([zuvek.binary, "pop"], cwd=zuvek.cwd, env=zuvek.env(), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE) for _ in range(2)]
    outputs = [run.communicate(timeout=60) for run in runs]
    assert [run.returncode for run in runs] == [0, 0], outputs
    assert all(err == b"" for _, err in outputs), outputs
    # Whichever run stored a message first, the other found the same bytes under the same name.
    assert [p.name for p in mail_files(zuvek)] == sorted(
        f"mail-{m['received_at_ms']}-id{m['msg_id']}.json" for m in queued)
    assert mail_service.mailboxes[recipient["id"]].queue == []
    assert sorted(p.name for p in (zuvek.cwd / ".zuvek").glob("*.lock")) == []


# --- a full queue ------------------------------------------------------------------------------

MIB = 1024 * 1024
ROADS = [  # (command, through curl)
    (["pop"], False), (["wait", "--once"], False), (["pop"], True), (["wait", "--once"], True)]
ROAD_IDS = ["pop", "wait", "pop-curl", "wait-curl"]


def run_on(zuvek, command, curl):
    return zuvek.run(*command, server=not curl, env=zuvek.https_env() if curl else None)


@pytest.mark.parametrize("command,curl", ROADS, ids=ROAD_IDS)
def test_a_queue_larger_than_other_replies_is_fetched_whole(zuvek, mail_service, command, curl):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = [queue(mail_service, recipient, payload_for(sender, recipient, text=os.urandom(30_000).hex()), sender.email)
              for _ in range(30)]
    box = mail_service.mailboxes[recipient["id"]]
    assert len(json.dumps({"messages": box.queue})) > 2 * MIB  # over the bound of every other reply

    done = run_on(zuvek, command, curl)
    assert done.status == 0, done.stderr
    assert [p.name for p in mail_files(zuvek)] == sorted(
        f"mail-{m['received_at_ms']}-id{m['msg_id']}.json" for m in queued)
    assert mail_service.acks[0][2] == [m["msg_id"] for m in queued]
    assert box.queue == []


@pytest.mark.parametrize("command,curl", ROADS, ids=ROAD_IDS)
def test_a_mailbox_reply_over_32_mib_fails(zuvek, mail_service, command, curl):
    setup_recipient(zuvek, mail_service)
    mail_service.push_udp(b"\x01\x01\x00\x00")  # mail is waiting
    # pop tries three times; wait makes one attempt.
    mail_service.push("GET /v1/messages/{id}", *[Reply(200, b" " * (32 * MIB + 1))] * 3)
    done = run_on(zuvek, command, curl)
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr.endswith(error_line("http response exceeded maximum allowed size")), done.stderr
    assert len(mail_service.requests_to("GET /v1/messages/{id}")) == (3 if command == ["pop"] else 1)
    assert mail_files(zuvek) == []


def test_a_huge_file_under_the_mail_name_is_not_read_to_compare(zuvek, mail_service):
    from messaging_support import huge_mail, run_in_1_gib
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    payload = payload_for(sender, recipient, text="beside a huge file")
    queued = queue(mail_service, recipient, payload, sender.email)
    stem = f"mail-{queued['received_at_ms']}-id{queued['msg_id']}"
    huge = huge_mail(inbox_dir(zuvek), f"{stem}.json")

    done = run_in_1_gib(zuvek, "pop")
    assert (done.status, done.stderr) == (0, ""), done.stderr
    # Bytes other than this message's hold the name: the message takes a suffixed one beside it.
    stored = [p for p in mail_files(zuvek) if p != huge]
    assert [re.fullmatch(rf"{stem}-[0-9a-f]{{8}}\.json", p.name) is not None for p in stored] == [True], stored
    assert stored[0].read_bytes() == mail_file_bytes(payload, queued["received_at_ms"])
    assert huge.stat().st_size == 3 << 30
    assert mail_service.mailboxes[recipient["id"]].queue == []
