"""wait and pop end to end: wake replies of every kind, status handling, the deadline and the
handoff, back-off and recovery, the inbox binding and the start-up refusals."""
import json
import os
import signal
import socket
import subprocess
import time

import pytest

from watch_support import inbox_dir, new_sender, payload_for, queue, run_until, setup_recipient, stored_payload
from account_identity import error_line  # noqa: E402 (its path comes with watch_support)
from mailservice import FromOtherSocket, Reply, Reset

POP_HINT = "use `zuvek wait --once` instead of polling `zuvek pop` in a loop"


def banner(zuvek, recipient, source="cwd"):
    config = os.path.realpath(zuvek.cwd) + "/.zuvek/identity.json"
    return f"[zuvek] identity={recipient['email']} config={config} (source={source}) inbox={inbox_dir(zuvek)}\n"


def zero_notice(zuvek, recipient, command="zuvek wait --timeout 1"):
    config = os.path.realpath(zuvek.cwd) + "/.zuvek/identity.json"
    return (f"[zuvek local inbox handoff] Saved 0 messages in this batch; `{command}` timed out (inbox dir: "
            f"`{inbox_dir(zuvek)}`) (identity: {recipient['email']}, config: `{config}`). This `{command}` run has "
            "ended. If you still need mail monitoring, relaunch the same `zuvek wait` invocation (same working "
            "directory, environment, and options/flags, ensuring `--once` and dropping any `--timeout`) via your "
            "host's background task tool; do not block the foreground waiting for the next message.\n")


def routes(service):
    return [r.route.split(" ")[0] + " " + r.target for r in service.api_requests()]


# --- wake replies ------------------------------------------------------------------------------

WAKE_REPLIES = [
    # (name, answer, HTTP requests the pop makes: "fetch", "probe" or nothing)
    ("no reply", None, "fetch"),
    ("three bytes", b"\x00\x00\x00", "fetch"),
    ("five bytes", b"\x00\x00\x00\x00\x00", "fetch"),
    ("nothing to fetch", b"\x00\x00\x05\x00", None),
    ("status, none pending", b"\x01\x00\x00\x00", None),
    ("status, mail pending", b"\x01\x01\x00\x00", "probe"),
    ("unknown kind", b"\x07\x00\x00\x00", "fetch"),
    ("nothing to fetch, from a stranger's port", FromOtherSocket(b"\x00\x00\x00\x00"), "fetch"),
]


@pytest.mark.parametrize("name,answer,request_kind", WAKE_REPLIES, ids=[w[0] for w in WAKE_REPLIES])
def test_pop_follows_the_wake_reply(zuvek, mail_service, name, answer, request_kind):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = queue(mail_service, recipient, payload_for(sender, recipient), sender.email)
    mail_service.push_udp(answer)
    done = zuvek.run("pop")
    assert (done.status, done.stderr) == (0, "")
    box = recipient["id"]
    if request_kind is None:
        assert done.stdout == "[]\n"
        assert routes(mail_service) == []
        return
    path = f"/v1/messages/{box}?probe=1&wake=legacy" if request_kind == "probe" else f"/v1/messages/{box}?wake=legacy"
    assert routes(mail_service) == [f"GET {path}", f"DELETE /v1/messages/{box}?wake=legacy"]
    assert mail_service.acks == [(box, "legacy", [queued["msg_id"]])]


def test_pop_in_a_cooldown_fails_and_wait_sleeps_through_it(zuvek, mail_service):
    setup_recipient(zuvek, mail_service)
    mail_service.push_udp(b"\x02\x00\x00\x00")
    done = zuvek.run("pop")
    text = f"poll cooldown active (retry after ~1s; {POP_HINT})"
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == f"zuvek error: {text}\n" + error_line(text)
    assert mail_service.api_requests() == []

    # wait takes the cooldown's seconds as its hint: a 2-second sleep, no request, then the deadline.
    mail_service.push_udp(b"\x02\x00\x02\x00")
    started = time.monotonic()
    waited = zuvek.run("wait", "--timeout", "1", "--handoff-json")
    assert waited.status == 1
    assert waited.stderr == error_line("wait deadline expired without a successful mailbox check")
    assert time.monotonic() - started < 3
    assert mail_service.api_requests() == []


# --- status handling ---------------------------------------------------------------------------

POP_STATUSES = [
    (Reply(401, {"error": "bad token"}), "poll rejected by server (401): {\"error\":\"bad token\"}", True),
    (Reply(410, "gone"), "poll rejected by server (410): gone", True),
    (Reply(429, ""), f"poll cooldown active (429; {POP_HINT})", True),
    (Reply(429, "slow down"), f"poll cooldown active (429): slow down ({POP_HINT})", True),
    (Reply(503, "busy\nzuvek error: forged\x1b[2J"), "poll failed (503): busy zuvek error: forged[2J", True),
    (Reply(302, "moved"), "poll failed (302): moved", True),
    (Reply(200, {"id": 1, "count": 0, "messages": []}),
     "invalid poll response JSON: missing field `remaining_slots` at line 1 column 32", False),
]


@pytest.mark.parametrize("reply,text,also_written", POP_STATUSES, ids=[str(p[0].status) + str(i) for i, p in
                                                                      enumerate(POP_STATUSES)])
def test_pop_ends_on_every_unusable_answer(zuvek, mail_service, reply, text, also_written):
    setup_recipient(zuvek, mail_service)
    mail_service.push_udp(None)
    mail_service.push("GET /v1/messages/{id}", reply)
    done = zuvek.run("pop")
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == (f"zuvek error: {text}\n" if also_written else "") + error_line(text)
    assert len(mail_service.requests_to("DELETE /v1/messages/{id}")) == 0


def test_pop_against_an_unreachable_server_fails(zuvek, mail_service):
    setup_recipient(zuvek, mail_service)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        closed = f"127.0.0.1:{probe.getsockname()[1]}"
    done = zuvek.run("pop", env={"ZUVEK_SERVER": closed})
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == error_line("Connection refused (os error 111)")


# --- wait, its deadline and the handoff ---------------------------------------------------------

def test_wait_times_out_after_successful_checks_with_the_zero_notice(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    done = zuvek.run("wait", "--timeout", "1")
    assert (done.status, done.stdout) == (0, "[]\n")
    assert done.stderr == banner(zuvek, recipient) + zero_notice(zuvek, recipient)
    assert mail_service.wakes and all(w.valid and w.mode == 1 for w in mail_service.wakes)


def test_wait_stores_mail_and_reports_it_in_the_handoff_json(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = queue(mail_service, recipient, payload_for(sender, recipient, text="a"), sender.email)
    dropped = queue(mail_service, recipient, payload_for(sender, dict(recipient, email="x@mail.zuvek.example")),
                    sender.email)
    payload = stored_payload(payload_for(sender, recipient), 0)
    done = zuvek.run("wait", "--once", "--handoff-json")
    assert done.status == 0, done.stderr
    assert done.stderr == (f"zuvek warn: dropped msg_id={dropped['msg_id']} (recipient mismatch: recipient 'to' "
                           "address does not match this mailbox)\n")
    report = json.loads(done.stdout)
    assert list(report) == ["schema_version", "messages", "handoff"]
    assert [m["text"] for m in report["messages"]] == ["a"]
    handoff = report["handoff"]
    path = str(inbox_dir(zuvek) / f"mail-{queued['received_at_ms']}-id{queued['msg_id']}.json")
    assert handoff["status"] == "received" and handoff["trigger"] == "wait_once" and "timeout_secs" not in handoff
    assert handoff["saved_files"] == [path]
    assert handoff["rearm"]["relaunch_argv"] == [
        "wait", "--once", "--config", os.path.realpath(zuvek.cwd) + "/.zuvek/identity.json", "--identity",
        recipient["email"], "--inbox-dir", str(inbox_dir(zuvek)), "--server", mail_service.address, "--handoff-json"]
    # Both decided messages in one acknowledgement, in order, with the word of a wait that saved mail.
    assert mail_service.acks == [(recipient["id"], "once_exit", [queued["msg_id"], dropped["msg_id"]])]
    assert payload["from"] == sender.email


def test_the_acknowledgement_of_wait_is_retried_like_every_request(zuvek, mail_service):
    # wait fetches with one direct attempt, but its DELETE goes through the retrying request.
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = queue(mail_service, recipient, payload_for(sender, recipient), sender.email)
    mail_service.push("DELETE /v1/messages/{id}", Reset())
    done = zuvek.run("wait", "--once", "--handoff-json")
    assert done.status == 0, done.stderr
    assert len(mail_service.requests_to("DELETE /v1/messages/{id}")) == 2
    assert mail_service.acks == [(recipient["id"], "once_exit", [queued["msg_id"]])]


def test_wait_with_only_dropped_mail_acknowledges_as_legacy_and_goes_on(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    dropped = queue(mail_service, recipient, payload_for(sender, dict(recipient, email="x@mail.zuvek.example")),
                    sender.email)
    done = zuvek.run("wait", "--timeout", "1", "--handoff-json")
    assert done.status == 0, done.stderr
    assert json.loads(done.stdout)["handoff"]["status"] == "timeout"
    assert mail_service.acks == [(recipient["id"], "legacy", [dropped["msg_id"]])]


def test_wait_backs_off_after_a_failure_and_recovers(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queue(mail_service, recipient, payload_for(sender, recipient), sender.email)
    mail_service.push_udp(None, None)
    mail_service.push("GET /v1/messages/{id}", Reply(503, "busy"))
    started = time.monotonic()
    done = zuvek.run("wait", "--timeout", "20")
    elapsed = time.monotonic() - started
    assert done.status == 0, done.stderr
    lines = done.stderr.splitlines(keepends=True)
    assert lines[0] == banner(zuvek, recipient)
    assert lines[1].startswith("zuvek warn: poll failed (503); retrying mailbox check in ")
    delay = float(lines[1].rsplit(" ", 1)[1].rstrip("s\n"))
    assert 4.5 <= delay <= 5.0
    assert lines[2] == "zuvek: mail polling recovered\n"
    assert lines[3].startswith("[zuvek local inbox handoff] Saved 1 message in this batch")
    # The back-off and two unanswered wake datagrams of 0.8 s make about 6.6 s; a run that did not
    # recover would last its 20 s.
    assert 4.4 <= elapsed < 12
    assert len(json.loads(done.stdout)) == 1


def test_wait_deadline_reports_the_kept_failure(zuvek, mail_service):
    setup_recipient(zuvek, mail_service)
    mail_service.push_udp(None, None, None)
    mail_service.push("GET /v1/messages/{id}", Reply(503, "busy"), Reply(503, "busy"), Reply(503, "busy"))
    started = time.monotonic()
    done = zuvek.run("wait", "--timeout", "2", "--handoff-json")
    assert time.monotonic() - started < 4
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == ("zuvek warn: poll failed (503); retrying mailbox check in " +
                           done.stderr.split(" in ", 1)[1].split("\n")[0] + "\n" + error_line("poll failed (503)"))


def test_wait_keeps_trying_while_the_server_is_down(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        closed = f"127.0.0.1:{probe.getsockname()[1]}"
    done = zuvek.run("wait", "--timeout", "1", "--handoff-json", env={"ZUVEK_SERVER": closed})
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr.startswith("zuvek warn: Connection refused (os error 111); retrying mailbox check in ")
    assert done.stderr.endswith(error_line("Connection refused (os error 111)"))
    assert recipient


@pytest.mark.parametrize("seconds", ["10000000000", "18446744073709552", "18446744073709551615"])
def test_a_timeout_of_any_size_is_a_long_wait(zuvek, mail_service, seconds):
    recipient = setup_recipient(zuvek, mail_service)
    process = subprocess.Popen([zuvek.binary, "wait", "--timeout", seconds], cwd=zuvek.cwd, env=zuvek.env(),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        give_up = time.monotonic() + 30
        while not mail_service.wakes and process.poll() is None and time.monotonic() < give_up:
            time.sleep(0.05)
        time.sleep(2)
        still_waiting = process.poll() is None
        wakes = len(mail_service.wakes)
    finally:
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=30)
    assert still_waiting, err
    # About one check a second against a loopback server; a time-out that wrapped to nothing floods it.
    assert 1 <= wakes <= 10, wakes
    assert mail_service.api_requests() == []  # every wake reply said nothing is waiting
    assert (process.returncode, out, err.decode()) == (128 + signal.SIGTERM, b"", banner(zuvek, recipient))


# --- start-up refusals ------------------------------------------------------------------------

def test_bare_forever_loop_is_refused_before_any_request(zuvek, mail_service):
    setup_recipient(zuvek, mail_service)
    bare = zuvek.run("wait", "--forever")
    assert bare.stderr == error_line(
        "refusing to run bare `--forever` loop without `--exec` or `--webhook-url` (use `zuvek wait --once` for "
        "interactive wakeup, or pass `--sink-only` for archival-only mode)")
    assert mail_service.requests == [] and mail_service.datagrams == []


def test_an_inbox_bound_to_another_mailbox_is_refused(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    other = mail_service.add_mailbox("other")
    shared = zuvek.cwd / "shared"
    shared.mkdir()
    (shared / ".inbox-owner").write_text(json.dumps({"schema_version": 1, "email": other.email,
                                                     "mailbox_id": other.id}))
    done = zuvek.run("pop", "--inbox-dir", str(shared))
    config = os.path.realpath(zuvek.cwd) + "/.zuvek/identity.json"
    assert done.stderr == error_line(
        f"inbox ownership conflict: '{os.path.realpath(shared)}' is bound ('.inbox-owner') to '{other.email}' "
        f"(mailbox_id={other.id}), whereas selected config '{config}' (source=cwd) is '{recipient['email']}'")
    assert mail_service.datagrams == []


def test_the_first_run_binds_the_inbox_and_an_unknown_non_empty_one_is_refused(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    chosen = zuvek.cwd / "chosen"
    assert zuvek.run("pop", "--inbox-dir", str(chosen)).status == 0
    marker = json.loads((chosen / ".inbox-owner").read_text())
    assert (marker["email"], marker["mailbox_id"]) == (recipient["email"], recipient["id"])

    # A directory that already holds files of unknown origin is never taken over.
    foreign = zuvek.cwd / "foreign"
    foreign.mkdir()
    (foreign / "notes.txt").write_text("mine")
    datagrams = len(mail_service.datagrams)
    done = zuvek.run("pop", "--inbox-dir", str(foreign))
    assert done.stderr == error_line(
        f"inbox directory '{os.path.realpath(foreign)}' is non-empty and has no owner marker ('.inbox-owner'); "
        "refusing to guess ownership or silently claim existing files — move existing files out or use an empty "
        "directory")
    assert sorted(p.name for p in foreign.iterdir()) == ["notes.txt"]
    assert len(mail_service.datagrams) == datagrams


def test_pending_registration_is_claimed_before_polling(zuvek, mail_service):
    from account_identity import config_path, pending_identity, read_identity, write_identity
    record = pending_identity(ticket="tkt_" + os.urandom(6).hex())
    box = mail_service.add_mailbox("agent", pubkey=record["pubkey_hex"])
    mail_service.tickets[record["ticket"]] = [box.id, 0]
    write_identity(config_path(zuvek), record)
    done = zuvek.run("pop")
    assert (done.status, done.stdout) == (0, "[]\n"), done.stderr
    assert [r.route for r in mail_service.api_requests()][0] == "GET /v1/register/{ticket}"
    assert read_identity(config_path(zuvek))["token"] == box.token


@pytest.mark.parametrize("answer", ["pending", "reset"])
def test_sigterm_ends_a_pending_registrations_claim_at_once(zuvek, mail_service, answer):
    from account_identity import config_path, pending_identity, read_identity, write_identity
    record = pending_identity(ticket="tkt_" + os.urandom(6).hex())
    box = mail_service.add_mailbox("agent", pubkey=record["pubkey_hex"])
    if answer == "pending":
        # 202 after 202, each asking for a 15 s pause before the next claim.
        mail_service.tickets[record["ticket"]] = [box.id, 1000]
        mail_service.ready_in_secs = 15
    else:
        # A request that fails would be tried twice more, after pauses.
        mail_service.push("GET /v1/register/{ticket}", *[Reset(delay=1)] * 3)
    write_identity(config_path(zuvek), record)
    claims = lambda: mail_service.requests_to("GET /v1/register/{ticket}")
    status, out, err, took = run_until(zuvek, claims, "wait")
    assert (status, out, err) == (128 + signal.SIGTERM, "", "")
    assert took < 5
    assert len(claims()) == 1
    assert read_identity(config_path(zuvek))["ticket"] == record["ticket"]


def test_identity_without_token_or_with_a_bad_key_is_refused(zuvek, mail_service):
    from account_identity import config_path, ready_identity, write_identity
    record = ready_identity(mail_service)
    write_identity(config_path(zuvek), dict(record, privkey_hex=record["privkey_hex"][:62]))
    assert zuvek.run("pop").stderr == error_line("bad privkey")
    write_identity(config_path(zuvek), dict(record, privkey_hex=record["privkey_hex"] + "00"))
    assert zuvek.run("pop").stderr == error_line("bad privkey")
    assert mail_service.datagrams == []


def test_a_persistence_failure_ends_a_forever_run_and_leaves_the_mail_on_the_server(zuvek, mail_service):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = queue(mail_service, recipient, payload_for(sender, recipient), sender.email)
    record = zuvek.cwd / ".zuvek" / "seen_nonces.json"
    record.write_text("{not a record")
    done = zuvek.run("wait", "--forever", "--sink-only", timeout=30)
    assert (done.status, done.stdout) == (1, "")
    lines = done.stderr.splitlines(keepends=True)
    assert lines[0] == banner(zuvek, recipient)
    prefix = (f"local state or inbox persistence failed in '{inbox_dir(zuvek)}': corrupted nonce state file "
              f"'{os.path.realpath(record)}': ")
    assert lines[1].startswith("zuvek error: " + prefix)
    assert lines[1].endswith(" (unpersisted messages retained on server)\n")
    assert lines[2] == error_line(lines[1][len("zuvek error: "):-1])
    assert mail_service.acks == [] and [m["msg_id"] for m in mail_service.mailboxes[recipient["id"]].queue] == [
        queued["msg_id"]]
    assert record.read_text() == "{not a record"
