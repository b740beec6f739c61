"""Message bodies: where `send` takes the text from, the external (unsealed) road, and that no released
memory block still holds a message's text."""
import contextlib
import json
import os
import pty
import resource
import subprocess
import threading
from pathlib import Path

import pytest

from mailservice import Reply
from messaging_support import CANARY, config_path, error_line, opened, peer, preload, send_json, setup_sender, write_pins
from account_identity import read_identity, write_identity

def sealed_text(zuvek, mail_service, *args, stdin=b""):
    setup_sender(zuvek, mail_service)
    box, rec = peer(mail_service)
    done = zuvek.run("send", "--to", box.email, *args, stdin=stdin)
    assert done.status == 0, done.stderr
    return opened(mail_service, box, rec)[1]["text"]


@pytest.mark.parametrize("args, stdin, text", [
    (["--body-file", "{file}", "--body", "ignored"], b"", "from the file"),
    (["--body-file", "{empty}"], b"piped", ""),
    (["--body", ""], b"piped", ""),
    (["--body", "-"], b"", ""),
    (["--body", "-"], "\ufeffBOM\r\nlines\r\n".encode(), "\ufeffBOM\r\nlines\r\n"),
    ([], b"piped\n", "piped\n"),
    ([], b"", ""),
    (["--body-file", "/dev/stdin"], b"through a pipe", "through a pipe"),
])
def test_body_sources(zuvek, mail_service, tmp_path, args, stdin, text):
    (tmp_path / "file").write_text("from the file")
    (tmp_path / "empty").write_text("")
    args = [a.format(file=tmp_path / "file", empty=tmp_path / "empty") for a in args]
    assert sealed_text(zuvek, mail_service, *args, stdin=stdin) == text


def test_a_terminal_on_standard_input_is_not_read(zuvek, mail_service):
    setup_sender(zuvek, mail_service)
    box, rec = peer(mail_service)
    leader, follower = pty.openpty()
    try:
        done = subprocess.run([zuvek.binary, "send", "--to", box.email], stdin=follower, capture_output=True,
                              cwd=zuvek.cwd, env=zuvek.env(), timeout=30)
    finally:
        os.close(follower)
        os.close(leader)
    assert done.returncode == 0, done.stderr
    assert opened(mail_service, box, rec)[1]["text"] == ""


def test_body_read_errors(zuvek, mail_service, tmp_path):
    setup_sender(zuvek, mail_service)
    bad = tmp_path / "bad"
    bad.write_bytes(b"\xff\xfe")
    missing = zuvek.run("send", "--to", "x@example.com", "--body-file", "./no such file")
    assert missing.stderr == error_line(
        "failed to read --body-file './no such file': No such file or directory (os error 2)")
    invalid = zuvek.run("send", "--to", "x@example.com", "--body-file", str(bad))
    assert invalid.stderr == error_line(f"failed to read --body-file '{bad}': stream did not contain valid UTF-8")
    for args in (["--body", "-"], []):
        piped = zuvek.run("send", "--to", "x@example.com", *args, stdin=b"\xc3")
        assert piped.stderr == 'Error: Custom { kind: InvalidData, error: "stream did not contain valid UTF-8" }\n'
    assert mail_service.requests_to("POST /v1/send/{id}") == []


MIB = 1024 * 1024


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


def send_limited(zuvek, args, stdin):
    """send under a 1 GiB address-space limit; stdin is a file or a byte count fed through a pipe."""
    process = subprocess.Popen([zuvek.binary, "send", "--to", "x@example.com", *args], cwd=zuvek.cwd,
                               env=zuvek.env(), stdin=subprocess.PIPE if isinstance(stdin, int) else stdin,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit_address_space)
    feeder = None
    if isinstance(stdin, int):
        def feed():
            with contextlib.suppress(BrokenPipeError):
                with process.stdin:
                    for _ in range(stdin // MIB):
                        process.stdin.write(b"a" * MIB)
        feeder = threading.Thread(target=feed)
        feeder.start()
    out, err = process.communicate(timeout=120) if feeder is None else (process.stdout.read(), process.stderr.read())
    process.wait(timeout=120)
    if feeder is not None:
        feeder.join(timeout=120)
    return process.returncode, out.decode(), err.decode()


@pytest.mark.parametrize("args,source", [
    (["--body", "-"], "large file"),
    ([], "large pipe"),
    (["--body-file", "{large}"], None),
    (["--body-file", "/dev/stdin"], "large pipe"),
    (["--body-file", "{over}"], None),
], ids=["stdin-file", "stdin-pipe", "body-file", "body-file-pipe", "one-byte-over"])
def test_a_body_over_16_mib_is_refused_before_anything_is_sent(zuvek, mail_service, tmp_path, args, source):
    setup_sender(zuvek, mail_service)
    large, over = tmp_path / "large", tmp_path / "over"
    with open(large, "wb") as sparse:
        sparse.truncate(1_500_000_000)
    over.write_bytes(b"a" * (16 * MIB + 1))
    args = [a.format(large=large, over=over) for a in args]
    with open(large, "rb") as stdin:
        done = send_limited(zuvek, args, {"large file": stdin, "large pipe": 1_500_000_000, None: subprocess.DEVNULL}[source])
    assert done == (1, "", error_line("message body exceeds 16 MiB"))
    assert mail_service.api_requests() == []


def test_a_body_of_16_mib_is_sent_whole(zuvek, mail_service, tmp_path):
    setup_sender(zuvek, mail_service)
    body = tmp_path / "body"
    body.write_bytes(b"a" * (16 * MIB))
    with open(body, "rb") as piped:
        for args, stdin in ((["--body-file", str(body)], subprocess.DEVNULL), ([], piped)):
            status, _, err = send_limited(zuvek, args, stdin)
            assert status == 0, err
    assert [len(posted["text"]) for posted in mail_service.outbound] == [16 * MIB] * 2


def test_external_mail_is_posted_unsealed(zuvek, mail_service):
    me = setup_sender(zuvek, mail_service)
    subject = "s" * 300
    done = zuvek.run("send", "--to", " <Ext+1@Example.COM> ", "--subject", subject, "--body", "plain text")
    assert done.stdout == json.dumps({"cc_reason": "external_smtp_send", "cc_status": "not_applicable",
                                      "from": me["email"], "msg_id": 1, "status": "queued", "subject": subject,
                                      "to": " <Ext+1@Example.COM> "}, separators=(",", ":")) + "\n"
    posted = mail_service.requests_to("POST /v1/send/{id}")[0]
    assert posted.body.decode() == json.dumps({"subject": subject, "text": "plain text", "to": "ext+1@example.com"},
                                              separators=(",", ":"))
    assert mail_service.requests_to("GET /v1/pubkey/{id}") == []
    refused = zuvek.run("send", "--to", "ext@example.com", "--next", "done")
    assert refused.stderr == error_line("cannot attach --next state to external SMTP mail")
    mail_service.push_recipient("ext@example.com", Reply(550, "no relay"))
    failed = zuvek.run("send", "--to", "ext@example.com")
    assert failed.stderr == error_line(
        f"send failed (550) [from={me['email']}, to=ext@example.com, config={config_path(zuvek)}]: no relay")


def test_external_without_any_sender_address_and_a_pinned_outside_address(zuvek, mail_service):
    me = setup_sender(zuvek, mail_service)
    record = read_identity(config_path(zuvek))
    record["email"] = None
    write_identity(config_path(zuvek), record)
    mail_service.push_recipient("ext@example.com", Reply(200, {"status": "queued", "msg_id": 4}))
    assert send_json(zuvek.run("send", "--to", "ext@example.com"))["from"] == ""
    # An outside address whose key is pinned goes sealed, through the key lookup.
    box, rec = peer(mail_service)
    box.email = "friend@example.org"
    write_pins(zuvek, {box.email: box.pubkey})
    report = send_json(zuvek.run("send", "--to", box.email, "--body", "sealed"))
    assert report["cc_status"] == "skipped" and "message_id" in report
    assert opened(mail_service, box, rec)[1]["text"] == "sealed"
    assert mail_service.outbound == []


@pytest.mark.parametrize("road", ["sealed", "external"])
@pytest.mark.parametrize("source", ["file", "stdin"])
def test_no_released_block_holds_the_message_text(zuvek, mail_service, tmp_path, road, source):
    setup_sender(zuvek, mail_service, team="core")
    box, rec = peer(mail_service, team="core")
    owner, _ = peer(mail_service, "boss")
    mail_service.team_cc_owner["core"] = {"mailbox_id": owner.id, "email": owner.email, "pubkey": owner.pubkey,
                                          "can_accept_cc": True}
    body = ("x" * 1000 + CANARY) * 36
    report = tmp_path / "report"
    to = box.email if road == "sealed" else "ext@example.com"
    if source == "file":
        (tmp_path / "body").write_text(body)
        done = zuvek.run("send", "--to", to, "--body-file", str(tmp_path / "body"), env=preload(zuvek, report))
    else:
        done = zuvek.run("send", "--to", to, stdin=body.encode(), env=preload(zuvek, report))
    assert done.status == 0, done.stderr
    if road == "sealed":
        assert opened(mail_service, box, rec)[1]["text"] == body
        assert send_json(done)["cc_status"] == "queued"
    else:
        assert mail_service.outbound[0]["text"] == body
    assert not report.exists(), report.read_text()


@pytest.mark.parametrize("road", ["sealed", "external"])
def test_the_fronts_copies_of_a_body_value_are_wiped(zuvek, mail_service, tmp_path, road):
    # The process's own argument block cannot be wiped and is never freed; its heap copies are.
    setup_sender(zuvek, mail_service)
    box, _ = peer(mail_service)
    report = tmp_path / "report"
    to = box.email if road == "sealed" else "ext@example.com"
    done = zuvek.run("send", "--to", to, "--body", "x" * 100 + CANARY, env=preload(zuvek, report))
    assert done.status == 0, done.stderr
    assert not report.exists(), report.read_text()


def test_canary_check_finds_text_left_in_a_released_block(zuvek, mail_service, tmp_path):
    # A --body value cannot be wiped in the process's own argument block, but its heap copies are:
    # the refusal's message quoting the option names the canary, and that text is freed unwiped.
    setup_sender(zuvek, mail_service)
    report = tmp_path / "report"
    zuvek.run("send", "--to", "x@example.com", "--body-file", "/nonexistent/" + CANARY, env=preload(zuvek, report))
    assert report.exists()
