"""The team command: join, leave, list, role, attributes and the host label."""
import hashlib
import os
import stat
import time
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from account_identity import (compact, config_path, error_line, pending_identity, read_identity,  # noqa: E402
                              ready_identity, write_identity)
from mailservice import Reply  # noqa: E402


def setup_member(zuvek, mail_service, team="core"):
    record = ready_identity(mail_service, team=team)
    write_identity(config_path(zuvek), record)
    return record


def label_file(zuvek):
    return zuvek.cwd / ".zuvek" / "host_label"


def test_join_sends_key_and_card_and_stores_the_servers_allow_list(zuvek, mail_service):
    record = setup_member(zuvek, mail_service, team=None)
    key = mail_service.add_account("core")
    done = zuvek.run("team", "join", "--api-key-stdin", "--set", "step=one", "--host-label", "lab1",
                     stdin=(key + "\n").encode())
    assert (done.status, done.stderr) == (0, "")
    box = mail_service.mailboxes[record["id"]]
    assert done.stdout == compact({"status": "joined", "team_name": "core", "whitelist": box.whitelist}) + "\n"
    join = mail_service.requests_to("POST /v1/team/{id}/join")[0]
    assert join.header("Authorization") == "Bearer " + record["token"]
    body = join.json()
    assert list(body) == ["api_key", "host_tag", "os_arch", "runtime", "set_attrs", "team_only"]
    assert body["api_key"] == key and body["team_only"] is False
    assert body["set_attrs"] == {"step": "one", "ver": "0.10.5-beta"}
    assert body["host_tag"] == "lab1" and body["runtime"] == "cli"
    identity = read_identity(config_path(zuvek))
    assert identity["allow_list"] == box.whitelist
    assert label_file(zuvek).read_text() == "lab1\n"


def test_join_with_stored_key_says_so_and_team_only_replaces_the_list(zuvek, mail_service):
    setup_member(zuvek, mail_service, team=None)
    key = mail_service.add_account("core")
    stored = zuvek.home / ".zuvek" / "account.key"
    stored.parent.mkdir(mode=0o700)
    stored.write_text(key + "\n")
    done = zuvek.run("team", "join", "--team-only", "--no-env")
    assert done.status == 0
    assert done.stderr == f"Using default key {stored} (pass --anon for anonymous)\n"
    body = mail_service.requests_to("POST /v1/team/{id}/join")[0].json()
    assert body == {"api_key": key, "team_only": True}
    assert read_identity(config_path(zuvek))["allow_list"] == ["@team"]


def test_join_failures_change_nothing(zuvek, mail_service):
    setup_member(zuvek, mail_service, team=None)
    before = config_path(zuvek).read_bytes()
    missing = zuvek.run("team", "join")
    assert missing.stderr == error_line(
        "missing Account API Key for `zuvek team join` (pass --api-key-file <path>, --api-key-stdin, set "
        "ZUVEK_API_KEY, or run `zuvek auth login`)")
    bad_set = zuvek.run("team", "join", "--set", "novalue", env={"ZUVEK_API_KEY": "zuvek_ak_x"})
    assert bad_set.stderr == error_line("invalid `--set 'novalue'` (expected `--set <key>=<value>`)")
    refused = zuvek.run("team", "join", "--host-label", "lab1", env={"ZUVEK_API_KEY": "zuvek_ak_unknown"})
    assert refused.stderr == error_line('team join failed (401): {"error":"invalid api key"}')
    assert config_path(zuvek).read_bytes() == before
    assert not label_file(zuvek).exists()
    assert len(mail_service.requests_to("POST /v1/team/{id}/join")) == 1


def test_list_and_updates_print_the_directory(zuvek, mail_service):
    record = setup_member(zuvek, mail_service)
    label_file(zuvek).write_text("saved1\n")
    listed = zuvek.run("team", env={"ZUVEK_HOST_LABEL": "envlab"})
    assert listed.status == 0, listed.stderr
    assert mail_service.api_requests()[-1].method == "GET"
    directory = listed.json()
    assert list(directory) == ["team_name", "key_hint", "self_id", "self_email", "member_count", "members"]
    assert directory["self_id"] == record["id"]
    assert list(directory["members"][0])[:4] == ["id", "email", "local_part", "prefix"]

    role = zuvek.run("team", "set-role", "reviewer")
    assert role.status == 0
    assert mail_service.api_requests()[-1].json() == {"role": "reviewer"}
    assert role.json()["members"][0]["role"] == "reviewer"

    attrs = zuvek.run("team", "--set", "k=v", "--unset", "old", "--clear-attrs")
    assert mail_service.api_requests()[-1].body == b'{"set_attrs":{"k":"v"},"unset_attrs":["old"],"clear_attrs":true}'
    assert attrs.json()["members"][0]["attrs"] == {"k": "v"}

    refresh = zuvek.run("team", "--refresh-env")
    sent = mail_service.api_requests()[-1].json()
    assert refresh.status == 0
    assert sent == {"os_arch": sent["os_arch"], "runtime": "cli", "host_tag": "saved1",
                    "set_attrs": {"ver": "0.10.5-beta"}}
    assert sent["os_arch"].startswith("linux-")


def test_host_label_is_saved_after_an_update_and_cleared_with_clear_env(zuvek, mail_service):
    setup_member(zuvek, mail_service)
    done = zuvek.run("team", "--host-label", "lab1")
    assert done.status == 0
    assert mail_service.api_requests()[-1].json() == {"host_tag": "lab1"}
    assert label_file(zuvek).read_text() == "lab1\n"
    cleared = zuvek.run("team", "--clear-env")
    assert cleared.status == 0
    assert mail_service.api_requests()[-1].json() == {"os_arch": "", "runtime": "", "host_tag": ""}
    assert not label_file(zuvek).exists()


def test_failed_update_keeps_the_label_file(zuvek, mail_service):
    setup_member(zuvek, mail_service)
    mail_service.push("PUT /v1/team/{id}", Reply(500, "  down "))
    done = zuvek.run("team", "--host-label", "lab1")
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == error_line("team request failed (500):   down ")
    assert not label_file(zuvek).exists()
    mail_service.push("GET /v1/team/{id}", Reply(200, {}))
    unreadable = zuvek.run("team", "list")
    assert unreadable.status == 1 and unreadable.stdout == ""


def test_leave_stores_the_returned_list(zuvek, mail_service):
    record = setup_member(zuvek, mail_service)
    done = zuvek.run("team", "leave")
    assert done.status == 0, done.stderr
    assert done.stdout == compact({"status": "left", "whitelist": ["@mail.zuvek.example"]}) + "\n"
    assert mail_service.requests_to("POST /v1/team/{id}/leave")[0].body == b"{}"
    assert read_identity(config_path(zuvek))["allow_list"] == ["@mail.zuvek.example"]
    mail_service.push("POST /v1/team/{id}/leave", Reply(200, {"b": 1, "a": [2]}))
    before = config_path(zuvek).read_bytes()
    again = zuvek.run("team", "leave")
    assert again.stdout == '{"a":[2],"b":1}\n'
    assert config_path(zuvek).read_bytes() == before
    assert record["id"] in mail_service.mailboxes


def test_pending_identity_is_claimed_before_the_team_request(zuvek, mail_service):
    mail_service.register_pending = True
    assert zuvek.run("init", "--no-wait").status == 0
    pending = read_identity(config_path(zuvek))
    mail_service.mailboxes[max(mail_service.mailboxes)].team = "core"
    done = zuvek.run("team")
    assert done.status == 0, done.stderr
    routes = [r.route for r in mail_service.api_requests()[-2:]]
    assert routes == ["GET /v1/register/{ticket}", "GET /v1/team/{id}"]
    assert read_identity(config_path(zuvek))["privkey_hex"] == pending["privkey_hex"]


def test_team_on_identity_without_account(zuvek, mail_service):
    write_identity(config_path(zuvek), pending_identity())
    done = zuvek.run("team", "leave")
    assert done.stderr == error_line("account not ready")
    assert mail_service.api_requests() == []


def test_computed_host_tag_comes_from_the_machine_identifier(zuvek, mail_service):
    machine_id = Path("/etc/machine-id")
    text = machine_id.read_text().strip().lower() if machine_id.exists() else ""
    setup_member(zuvek, mail_service)
    done = zuvek.run("team", "--refresh-env")
    assert done.status == 0, done.stderr
    tag = mail_service.api_requests()[-1].json()["host_tag"]
    salt = zuvek.home / ".zuvek" / "host_salt"
    if text:
        source = "machine:" + text
        assert not salt.exists()
    else:
        source = salt.read_text().strip()
        assert len(source) == 32
    assert tag == "h-" + hashlib.sha256(("zuvek-host-tag-v1:" + source).encode()).hexdigest()[:6]


def test_pending_team_settings_are_sent_in_order_before_the_command(zuvek, mail_service):
    record = setup_member(zuvek, mail_service)
    record.update({"pending_team_only": True, "pending_team_role": "lead", "pending_team_card": {"host_tag": "lab9"}})
    write_identity(config_path(zuvek), record)
    mail_service.push("PUT /v1/whitelist/{id}", Reply(500, "busy"))
    failed = zuvek.run("team")
    assert failed.stderr == error_line("failed to apply --team-only whitelist (500): busy")
    kept = read_identity(config_path(zuvek))
    assert (kept["pending_team_only"], kept["pending_team_card"]) == (True, {"host_tag": "lab9"})
    assert mail_service.requests_to("PUT /v1/team/{id}") == []

    done = zuvek.run("team")
    assert done.status == 0, done.stderr
    routes = [r.route for r in mail_service.api_requests()[-3:]]
    assert routes == ["PUT /v1/whitelist/{id}", "PUT /v1/team/{id}", "GET /v1/team/{id}"]
    assert mail_service.requests_to("PUT /v1/whitelist/{id}")[-1].body == b'{"entries":["@team"]}'
    assert mail_service.requests_to("PUT /v1/team/{id}")[0].body == b'{"role":"lead","host_tag":"lab9"}'
    identity = read_identity(config_path(zuvek))
    assert identity["allow_list"] == ["@team"]
    assert not {"pending_team_only", "pending_team_role", "pending_team_card"} & set(identity)


def test_join_through_https_keeps_key_and_token_off_curls_command_line(zuvek, mail_service):
    record = setup_member(zuvek, mail_service, team=None)
    key = mail_service.add_account("core")
    shim = zuvek.cwd / "bin"
    shim.mkdir()
    argv_log = zuvek.cwd / "curl-argv"
    (shim / "curl").write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{argv_log}"\nexec /usr/bin/curl "$@"\n')
    (shim / "curl").chmod(0o755)
    env = {**zuvek.https_env(), "PATH": f"{shim}:/usr/local/bin:/usr/bin:/bin"}
    done = zuvek.run("team", "join", "--api-key-stdin", "--no-env", stdin=(key + "\n").encode(), env=env,
                     server=False)
    assert (done.status, done.stderr) == (0, ""), done.stderr
    join = mail_service.requests_to("POST /v1/team/{id}/join")[0]
    assert join.tls and join.proxied
    assert join.header("Authorization") == "Bearer " + record["token"]
    assert join.json() == {"api_key": key, "team_only": False}
    words = argv_log.read_text()
    assert "--config" in words.split("\n")
    assert key not in words and record["token"] not in words


def test_fifo_at_the_label_file_neither_hangs_nor_takes_the_label(zuvek, mail_service):
    setup_member(zuvek, mail_service)
    label_file(zuvek).parent.mkdir(exist_ok=True)
    os.mkfifo(label_file(zuvek), 0o600)
    start = time.monotonic()
    done = zuvek.run("team", "--host-label", "lab1", timeout=5)
    assert time.monotonic() - start < 1.0
    assert (done.status, done.stderr) == (0, "")
    assert mail_service.api_requests()[-1].json() == {"host_tag": "lab1"}
    assert stat.S_ISFIFO(label_file(zuvek).lstat().st_mode)
