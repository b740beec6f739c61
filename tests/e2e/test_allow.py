"""The allow command and the identity's copy of the allow list."""
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from account_identity import compact, config_path, error_line, read_identity, ready_identity, write_identity  # noqa
from mailservice import Close, Raw, Reply  # noqa: E402


@pytest.fixture
def member(zuvek, mail_service):
    record = ready_identity(mail_service)
    write_identity(config_path(zuvek), record)
    return mail_service.mailboxes[record["id"]]


def result(box, max_slots=10):
    return compact({"active_slots": len(box.whitelist), "max_slots": max_slots, "entries": box.whitelist}) + "\n"


def local_list(zuvek):
    return read_identity(config_path(zuvek))["allow_list"]


def test_list_reads_twice_and_changes_nothing(zuvek, mail_service, member):
    done = zuvek.run("allow")
    assert (done.status, done.stderr) == (0, "")
    assert done.stdout == result(member)
    assert [r.method for r in mail_service.api_requests()] == ["GET", "GET"]
    assert mail_service.api_requests()[0].header("Authorization") == "Bearer " + member.token


def test_add_normalises_and_appends_once(zuvek, mail_service, member):
    done = zuvek.run("allow", "add", "@Peer.Example", " @peer.example ", "@PEER.example", "@mail.zuvek.example")
    assert done.status == 0, done.stderr
    assert mail_service.requests_to("PUT /v1/whitelist/{id}")[0].body == \
        b'{"entries":["@mail.zuvek.example","@peer.example"]}'
    assert member.whitelist == ["@mail.zuvek.example", "@peer.example"]
    assert local_list(zuvek) == member.whitelist
    assert done.stdout == result(member)


def test_rm_compares_byte_for_byte(zuvek, mail_service, member):
    member.whitelist = ["@A.example", "@b.example"]
    done = zuvek.run("allow", "rm", "@a.example", "@B.EXAMPLE", "@missing")
    assert done.status == 0
    assert member.whitelist == ["@A.example"]


@pytest.mark.parametrize("args, method, entries", [
    (["set"], "PUT", []),
    (["set", "@Kept", " @kept"], "PUT", ["@kept"]),
    (["@TEAM"], "PUT", ["@team"]),
    (["clear"], "DELETE", []),
])
def test_replacing_actions(zuvek, mail_service, member, args, method, entries):
    done = zuvek.run("allow", *args)
    assert done.status == 0, done.stderr
    assert mail_service.api_requests()[1].method == method
    assert member.whitelist == entries
    assert local_list(zuvek) == entries


def test_missing_entries_are_refused(zuvek, mail_service, member):
    add = zuvek.run("allow", "add", "  ", "")
    assert add.stderr == error_line("missing entries to add (e.g. `zuvek allow add @example.com`)")
    rm = zuvek.run("allow", "del")
    assert rm.stderr == error_line("missing entries to remove (e.g. `zuvek allow rm @example.com`)")
    assert mail_service.requests_to("PUT /v1/whitelist/{id}") == []


def test_refused_request_reports_status_and_body(zuvek, mail_service, member):
    mail_service.push("PUT /v1/whitelist/{id}", Reply(403, " no "))
    done = zuvek.run("allow", "add", "@x.example")
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == error_line("whitelist request failed (403):  no ")
    assert local_list(zuvek) == ["@mail.zuvek.example"]


SENT = ["@mail.zuvek.example", "@x.example"]
KEPT = ["@mail.zuvek.example"]


@pytest.mark.parametrize("answers, message, attempts, local", [
    # A 200 stands for the change made: the sent list is kept even when the body cannot be read.
    ([Reply(200, "{")], 'Error: Error("EOF while parsing an object", line: 1, column: 1)', 1, SENT),
    ([Reply(200, {"active_slots": 1, "max_slots": 3})], 'Error: Error("missing field `entries`", line: 1, column: 32)',
     1, SENT),
    ([Reply(204, "")], error_line("whitelist request failed (204): "), 1, KEPT),
    ([Close()], error_line("whitelist request failed (0): "), 1, KEPT),
    ([Raw(b"HTTP/1.1 200 OK\r\n\r\n" + b" " * (2 * 1024 * 1024))] * 3,
     error_line("http response exceeded maximum allowed size"), 3, KEPT),
])
def test_unusable_reply_fails(zuvek, mail_service, member, answers, message, attempts, local):
    # Only a transport error is retried; a reply of any status, even an empty one, is final.
    mail_service.push("PUT /v1/whitelist/{id}", *answers)
    done = zuvek.run("allow", "add", "@x.example")
    assert (done.status, done.stdout, done.stderr.rstrip("\n")) == (1, "", message.rstrip("\n"))
    assert len(mail_service.requests_to("PUT /v1/whitelist/{id}")) == attempts
    assert local_list(zuvek) == local


def test_unreachable_first_read_still_acts_on_the_local_copy(zuvek, mail_service, member):
    mail_service.push("GET /v1/whitelist/{id}", Close(), Close(), Close())
    done = zuvek.run("allow", "add", "@x.example")
    assert done.status == 0, done.stderr
    assert member.whitelist == ["@mail.zuvek.example", "@x.example"]


def test_empty_server_list_is_reconciled_with_the_local_copy(zuvek, mail_service, member):
    # The server counts one slot but lists nothing: the local copy is shown and sent back once.
    record = read_identity(config_path(zuvek))
    record["allow_list"] = None
    write_identity(config_path(zuvek), record)
    empty = Reply(200, {"active_slots": 1, "max_slots": 10, "entries": []})
    mail_service.push("GET /v1/whitelist/{id}", empty, empty)
    done = zuvek.run("allow")
    assert done.status == 0, done.stderr
    assert done.stdout == compact({"active_slots": 1, "max_slots": 10, "entries": ["@mail.zuvek.example"]}) + "\n"
    assert local_list(zuvek) == ["@mail.zuvek.example"]
    resent = mail_service.requests_to("PUT /v1/whitelist/{id}")
    assert [r.body for r in resent] == [b'{"entries":["@mail.zuvek.example"]}']


def test_empty_server_list_without_slots_empties_a_missing_copy(zuvek, mail_service, member):
    record = read_identity(config_path(zuvek))
    record["allow_list"] = None
    write_identity(config_path(zuvek), record)
    member.whitelist = []
    done = zuvek.run("allow")
    assert done.stdout == compact({"active_slots": 0, "max_slots": 10, "entries": []}) + "\n"
    assert local_list(zuvek) == []
