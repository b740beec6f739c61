"""The webhook: the signed event POSTed through curl, retried, and recorded when it fails for good."""
import json
import signal
import subprocess
import threading
import time
from pathlib import Path

import pytest

from conftest import BASE_PATH
from delivery_support import STOPPED, Receiver, as_dict, dead_letters, free_port, read_env0, verify_signature
from watch_support import inbox_dir, new_sender, payload_for, queue, setup_recipient

RETRY_NOW = {"Retry-After": "0"}


def one_message(zuvek, mail_service, **fields):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = queue(mail_service, recipient, payload_for(sender, recipient, **fields), sender.email)
    return recipient, queued


def recording_curl(tmp_path: Path) -> tuple[dict, Path]:
    """A curl on PATH that keeps the argument words of every run, one file each, then runs the real one."""
    bin_dir, calls = tmp_path / "bin", tmp_path / "calls"
    bin_dir.mkdir()
    calls.mkdir()
    wrapper = bin_dir / "curl"
    wrapper.write_text(f'#!/bin/sh\nprintf \'%s\\0\' "$@" > "$(mktemp -p {calls})"\nexec /usr/bin/curl "$@"\n')
    wrapper.chmod(0o755)
    return {"PATH": f"{bin_dir}:{BASE_PATH}"}, calls


def test_webhook_request_is_signed_and_carries_the_token_off_the_command_line(zuvek, mail_service, tmp_path):
    recipient, queued = one_message(zuvek, mail_service, subject='quote " and \\ backslash')
    receiver = Receiver([(200, {}, "ok")])
    # A user's curl configuration is not read: it could add headers or turn checks off.
    (zuvek.home / ".curlrc").write_text('header = "X-From-Curlrc: yes"\n')
    env, calls = recording_curl(tmp_path)
    # A loopback receiver is reached directly, not through the proxy that the environment names.
    env["http_proxy"] = env["HTTP_PROXY"] = f"http://127.0.0.1:{free_port()}"
    token = 'tok"en\\'
    try:
        done = zuvek.run("wait", "--once", "--webhook-url", receiver.url, "--webhook-token", token, env=env)
    finally:
        receiver.close()
    assert done.status == 0, done.stderr
    runs = [call.read_bytes().split(b"\0")[:-1] for call in calls.iterdir()]
    [words] = [w for w in runs if b"X-Zuvek-Event: mail.received" in w]
    assert words[0] == b"-q"
    for w in runs:
        assert not any(receiver.url.encode() in word or b"tok" in word for word in w), w
    assert "zuvek error" not in done.stderr
    [(headers, body)] = receiver.requests
    envelope = json.loads(body)
    assert headers["Content-Type"] == "application/json; charset=utf-8"
    assert headers["X-Zuvek-Event"] == "mail.received"
    assert headers["X-Zuvek-Event-Id"] == envelope["event_id"]
    assert headers["X-Zuvek-Attempt"] == "1" and envelope["attempt"] == 1
    assert headers["X-Zuvek-Key-Id"] == recipient["key_id"]
    assert headers["X-Wake-Token"] == "token"
    assert "Authorization" not in headers and "X-From-Curlrc" not in headers
    assert verify_signature(recipient["ed25519_pubkey_hex"], body, headers["X-Zuvek-Signature"])
    assert envelope["data"]["subject"] == 'quote " and \\ backslash'
    assert envelope["data"]["msg_id"] == queued["msg_id"]


def test_webhook_retries_with_the_servers_wait_then_the_hook_sees_the_last_attempt(zuvek, mail_service, tmp_path):
    recipient, _ = one_message(zuvek, mail_service)
    receiver = Receiver([(503, RETRY_NOW, "busy"), (429, RETRY_NOW, "slow down"), (200, {}, "")])
    out = tmp_path / "env"
    try:
        done = zuvek.run("wait", "--once", "--webhook-url", receiver.url, "--exec", f"env -0 > {out}")
    finally:
        receiver.close()
    assert done.status == 0, done.stderr
    assert [h["X-Zuvek-Attempt"] for h, _ in receiver.requests] == ["1", "2", "3"]
    assert len({h["X-Zuvek-Event-Id"] for h, _ in receiver.requests}) == 1
    for headers, body in receiver.requests:
        assert verify_signature(recipient["ed25519_pubkey_hex"], body, headers["X-Zuvek-Signature"])
    seen = read_env0(out)
    assert json.loads(seen["ZUVEK_ENVELOPE"])["attempt"] == 3
    assert seen["ZUVEK_ENVELOPE"].encode() == receiver.requests[-1][1]
    assert dead_letters(zuvek) == []


def test_permanent_client_error_is_a_dead_letter_at_once(zuvek, mail_service):
    _, queued = one_message(zuvek, mail_service)
    receiver = Receiver([(404, {}, "no such\nhook")])
    try:
        done = zuvek.run("wait", "--once", "--webhook-url", receiver.url)
    finally:
        receiver.close()
    assert done.status == 0
    assert len(receiver.requests) == 1
    path = inbox_dir(zuvek) / f"mail-{queued['received_at_ms']}-id{queued['msg_id']}.json"
    # The receiver's text is one line on standard error.
    assert (f"zuvek error: webhook permanent failure (404): no such hook (msg_id={queued['msg_id']}, "
            f"full message preserved at '{path}')\n") in done.stderr
    [letter] = dead_letters(zuvek)
    record = as_dict(letter)
    assert (record["reason"], record["last_status"], record["last_response"]) == ("permanent_4xx", 404,
                                                                                   "no such\nhook")
    assert record["envelope"]["attempt"] == 1


def test_unreachable_webhook_records_curls_own_error(zuvek, mail_service):
    _, queued = one_message(zuvek, mail_service)
    # Five retryable answers, then nobody listens any more.
    receiver = Receiver([(503, RETRY_NOW, "busy")] * 5, then_close=True)
    done = zuvek.run("wait", "--once", "--webhook-url", receiver.url)
    receiver.close()
    assert done.status == 0
    assert len(receiver.requests) == 5
    [letter] = dead_letters(zuvek)
    record = as_dict(letter)
    assert record["reason"] == "retries_exhausted" and record["last_status"] == 0
    assert record["last_response"].startswith("curl: (7) Failed to connect to 127.0.0.1 port"), record
    assert record["envelope"]["attempt"] == 6
    assert (f"zuvek error: webhook retries exhausted after 6 attempts (last status=0) (msg_id={queued['msg_id']}"
            in done.stderr)


def test_an_oversized_answer_is_cut_at_two_mebibytes(zuvek, mail_service):
    one_message(zuvek, mail_service)
    receiver = Receiver([(404, {}, "x" * (3 << 20))])
    try:
        done = zuvek.run("wait", "--once", "--webhook-url", receiver.url)
    finally:
        receiver.close()
    assert done.status == 0
    [letter] = dead_letters(zuvek)
    record = as_dict(letter)
    assert (record["reason"], record["last_status"]) == ("permanent_4xx", 404)
    assert 0 < len(record["last_response"]) <= 2 << 20
    # Standard error carries one line of at most 512 bytes of it.
    [line] = [line for line in done.stderr.splitlines() if line.startswith("zuvek error: webhook")]
    assert line.startswith("zuvek error: webhook permanent failure (404): " + "x" * 512 + " (msg_id=")


@pytest.mark.parametrize("answered", [True, False])
def test_a_stop_ends_the_webhook_request_and_keeps_the_hook_from_starting(zuvek, mail_service, tmp_path, answered):
    recipient = setup_recipient(zuvek, mail_service)
    sender = new_sender(mail_service)
    queued = [queue(mail_service, recipient, payload_for(sender, recipient, text=f"m{i}"), sender.email)
              for i in range(3)]
    receiver = Receiver([(200, {}, "ok")])
    hooked = tmp_path / "hooked"
    process = subprocess.Popen([zuvek.binary, "wait", "--forever", "--webhook-url", receiver.url, "--exec",
                                f"touch {hooked}"], cwd=zuvek.cwd, env=zuvek.env(), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    stopped_at, release = [], threading.Event()

    def stop():
        stopped_at.append(time.monotonic())
        process.send_signal(signal.SIGTERM)

    # The waiter is stopped once the receiver has taken the first event, or while the receiver holds
    # the request unanswered (curl would wait 10 s for it).
    if answered:
        receiver.after_answer = stop
    else:
        receiver.before_answer = lambda: (stop(), release.wait(30))
    try:
        _, err = process.communicate(timeout=30)
        took = time.monotonic() - stopped_at[0]
    finally:
        release.set()
        receiver.close()
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == 128 + signal.SIGTERM, err
    assert took < 5
    assert len(receiver.requests) == 1
    assert not hooked.exists()
    records = [as_dict(letter) for letter in dead_letters(zuvek)]
    assert [(r["reason"], r["last_status"], r["last_response"]) for r in records] == [STOPPED] * 3
    assert [r["envelope"]["data"]["msg_id"] for r in records] == [q["msg_id"] for q in queued]
    assert json.loads(receiver.requests[0][1])["event_id"] == records[0]["envelope"]["event_id"]
    assert records[0]["envelope"]["attempt"] == 1
