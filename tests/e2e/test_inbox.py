"""`inbox`: the compact listing and the indented read of the local inbox, what it skips (broken files,
links, FIFOs, other names), the excerpt and timestamp forms, and every way to select a message."""
import json
import os

import pytest

from messaging_support import (CANARY, config_path, error_line, huge_mail, preload, run_in_1_gib, setup_sender,
                               write_mail)

MSG_ID = "msg_" + "0f" * 16


def payload(n: int, **fields) -> dict:
    base = {"from": f"sender{n}@mail.zuvek.example", "to": "alice@mail.zuvek.example", "subject": f"subject {n}",
            "text": f"text {n}", "received_at_ms": n}
    base.update(fields)
    return base


@pytest.fixture
def inbox(zuvek, mail_service):
    setup_sender(zuvek, mail_service)
    return config_path(zuvek).parent / "inbox"


def listing(zuvek, *args):
    done = zuvek.run("inbox", *args)
    assert done.status == 0, done.stderr
    assert "\n" not in done.stdout[:-1] and " " not in done.stdout.replace("subject ", "").replace("text ", "")
    return json.loads(done.stdout)


def test_listing_items_order_and_forms(zuvek, inbox):
    three_byte = "x" * 119 + "€" + "tail"
    write_mail(inbox, payload(0, text="e" * 120), msg_id=1)
    write_mail(inbox, payload(31539723004, text="a" * 121, message_id=MSG_ID, in_reply_to=MSG_ID, receipt="seen",
                              next="done", broadcast=True, cc_to="x@y", signed_at_ms=5), msg_id=2)
    write_mail(inbox, payload(7, text=three_byte, broadcast=False), msg_id=3, name="mail-a.json")
    write_mail(inbox, payload(7, text="same time"), msg_id=4, name="mail-b.json")
    done = zuvek.run("inbox")
    items = json.loads(done.stdout)
    assert done.stdout.startswith('[{"broadcast":true,"excerpt":"' + "a" * 120 + '","file":')
    assert list(items[0]) == ["broadcast", "excerpt", "file", "from", "in_reply_to", "index", "message_id", "next",
                              "received_at", "received_at_ms", "receipt", "subject"]
    assert items[0]["received_at"] == "1971-01-01T01:02:03.004+00:00"
    assert [i["file"] for i in items] == ["mail-31539723004-id2.json", "mail-a.json", "mail-b.json", "mail-0-id1.json"]
    assert [i["index"] for i in items] == [1, 2, 3, 4]
    assert items[1]["excerpt"] == "x" * 119 and "broadcast" not in items[1]
    assert items[3] == {"excerpt": "e" * 120, "file": "mail-0-id1.json", "from": "sender0@mail.zuvek.example",
                        "index": 4, "received_at": "1970-01-01T00:00:00.000+00:00", "received_at_ms": 0,
                        "subject": "subject 0"}


def test_listing_skips_what_is_not_a_valid_mail_file(zuvek, inbox):
    good = write_mail(inbox, payload(5), msg_id=1)
    (inbox / "mail-broken.json").write_text("{not json")
    (inbox / "mail-bad-utf8.json").write_bytes(b'{"from":"\xff"}')
    write_mail(inbox, payload(6), name="mail-x.txt")
    write_mail(inbox, payload(6), name="MAIL-x.json")
    (inbox / "mail-dir.json").mkdir()
    os.symlink(good, inbox / "mail-link.json")
    os.mkfifo(inbox / "mail-fifo.json")
    write_mail(inbox, payload(9), name="mail-.json")
    assert [i["file"] for i in listing(zuvek)] == ["mail-.json", "mail-5-id1.json"]
    assert listing(zuvek, "list") == listing(zuvek)


def test_a_mail_file_too_large_is_never_read(zuvek, inbox):
    write_mail(inbox, payload(5), msg_id=1)
    huge = huge_mail(inbox)
    too_large = error_line(f"failed to read message file '{huge}': File too large (os error 27)")
    listed = run_in_1_gib(zuvek, "inbox")
    assert (listed.status, listed.stderr) == (0, "")
    assert [i["file"] for i in json.loads(listed.stdout)] == ["mail-5-id1.json"]
    assert json.loads(run_in_1_gib(zuvek, "inbox", "read", "1").stdout)["file"] == "mail-5-id1.json"
    for selector in (huge.name, str(huge)):
        done = run_in_1_gib(zuvek, "inbox", "read", selector)
        assert (done.status, done.stdout, done.stderr) == (1, "", too_large), selector


def test_empty_or_missing_inbox(zuvek, inbox):
    assert zuvek.run("inbox").stdout == "[]\n"
    assert zuvek.run("inbox", "read").stderr == error_line(f"no messages found in '{inbox}'")
    assert zuvek.run("inbox", "LIST").stderr == error_line("unknown inbox action 'LIST' (expected list or read)")


def test_read_prints_the_whole_message_indented(zuvek, inbox):
    write_mail(inbox, payload(1), msg_id=1)
    write_mail(inbox, payload(2, text="whole\ntext", message_id=MSG_ID, cc_to="c@d", sender_ed25519_pubkey="ab" * 32,
                              sender_signature="ed25519=" + "0" * 128, signed_at_ms=2), msg_id=2)
    done = zuvek.run("inbox", "read")
    assert done.stdout == "\n".join([
        "{",
        '  "file": "mail-2-id2.json",',
        '  "from": "sender2@mail.zuvek.example",',
        f'  "message_id": "{MSG_ID}",',
        '  "received_at": "1970-01-01T00:00:00.002+00:00",',
        '  "received_at_ms": 2,',
        '  "subject": "subject 2",',
        '  "text": "whole\\ntext",',
        '  "to": "alice@mail.zuvek.example"',
        "}",
    ]) + "\n"
    for action in ("get", "show"):
        assert json.loads(zuvek.run("inbox", action, "2").stdout)["file"] == "mail-1-id1.json"


def test_selectors(zuvek, inbox, tmp_path):
    for n in (1, 2, 3):
        write_mail(inbox, payload(n, message_id=MSG_ID if n == 2 else None, **{"from": f"Bob{n}@Mail.Zuvek.Example"}),
                   msg_id=n)
    outside = tmp_path / "mail-9-id9.json"
    write_mail(tmp_path, payload(9), msg_id=9)
    os.symlink(inbox / "mail-1-id1.json", inbox / "mail-link.json")
    cases = [
        ("LATEST ", "mail-3-id3.json"),
        ("+2", "mail-2-id2.json"),
        ("3", "mail-1-id1.json"),
        (MSG_ID, "mail-2-id2.json"),
        ("mail-1-id1.json", "mail-1-id1.json"),
        (str(inbox / "mail-2-id2.json"), "mail-2-id2.json"),
        ("bob1@", "mail-1-id1.json"),
        ("id2", "mail-2-id2.json"),
        ("0", f"message '0' not found in '{inbox}'"),
        ("4", f"message '4' not found in '{inbox}'"),
        ("  ", "target message identifier cannot be empty"),
        ("msg_" + "1" * 32, f"message_id 'msg_{'1' * 32}' not found in '{inbox}'"),
        ("./nowhere/mail-1.json", "message file './nowhere/mail-1.json' not found"),
        ("mail-7.json", f"message file 'mail-7.json' not found in '{inbox}'"),
        (str(outside), f"message file '{outside}' is outside inbox directory '{inbox}' (pass matching --inbox-dir or "
                       "set ZUVEK_INBOX_DIR)"),
        (str(inbox / "mail-link.json"),
         f"message file '{inbox / 'mail-link.json'}' must be a regular file (symlinks are not allowed)"),
    ]
    for selector, expected in cases:
        done = zuvek.run("inbox", "read", selector)
        if expected.startswith("mail-"):
            assert json.loads(done.stdout)["file"] == expected, selector
        else:
            assert done.stderr == error_line(expected), selector
    write_mail(inbox, payload(4, message_id=MSG_ID), msg_id=4)
    assert zuvek.run("inbox", "read", MSG_ID).stderr == error_line(
        f"ambiguous message_id '{MSG_ID}': matched 2 messages in '{inbox}' (pass the exact mail file path instead)")
    os.mkfifo(inbox / "mail-fifo.json")
    assert zuvek.run("inbox", "read", "mail-fifo.json").stderr == error_line(
        f"message file '{inbox / 'mail-fifo.json'}' is not a regular file")


@pytest.mark.parametrize("action", ["list", "read"])
def test_no_released_block_holds_a_stored_text(zuvek, inbox, tmp_path, action):
    text = ("y" * 1000 + CANARY) * 36
    write_mail(inbox, payload(1, text=text, subject="s"), msg_id=1)
    report = tmp_path / "report"
    done = zuvek.run("inbox", action, env=preload(zuvek, report))
    assert done.status == 0, done.stderr
    if action == "read":
        assert json.loads(done.stdout)["text"] == text
    assert not report.exists(), report.read_text()
