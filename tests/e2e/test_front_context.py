"""The invocation context: config path and source, identity selector, inbox binding and the server."""
import json
import os
import resource
import subprocess
from pathlib import Path

import pytest

from front_support import default_config, failure, identity_record, ready_record, write_identity


def not_initialized(path, source):
    return failure(f"identity not initialized at '{path}' (source={source}; run `zuvek init` or pass `--config <path>`)")


def not_available(command):
    return failure(f"command `zuvek {command}` is not available in this build")


def test_config_option_wins_over_environment_which_wins_over_cwd(zuvek):
    root = Path(os.path.realpath(zuvek.cwd))
    flag = zuvek.run("status", "--config", "a/identity.json", env={"ZUVEK_CONFIG": "b/identity.json"})
    assert flag.stderr == not_initialized(root / "a" / "identity.json", "flag")
    env = zuvek.run("status", env={"ZUVEK_CONFIG": "b/identity.json"})
    assert env.stderr == not_initialized(root / "b" / "identity.json", "env")
    cwd = zuvek.run("status")
    assert cwd.stderr == not_initialized(default_config(zuvek), "cwd")
    # A value with surrounding spaces is resolved with its spaces.
    spaced = zuvek.run("status", "--config", " c ")
    assert spaced.stderr == not_initialized(f"{root}/ c ", "flag")


@pytest.mark.parametrize("words,env,message", [
    (["status", "--config", " \t"], {}, "option `--config` path cannot be empty"),
    (["status"], {"ZUVEK_CONFIG": "  "}, "environment variable 'ZUVEK_CONFIG' is set but empty"),
    (["status"], {"ZUVEK_IDENTITY": ""}, "environment variable 'ZUVEK_IDENTITY' is set but empty"),
    (["status"], {"ZUVEK_IDENTITY": "worker"},
     "invalid ZUVEK_IDENTITY 'worker': ZUVEK_IDENTITY must bind a full email address (e.g. "
     "`worker-a1b2@mail.zuvek.example`), not a bare local_part"),
    (["status", "--identity", "@x"], {},
     "invalid --identity '@x': omit leading '@' (pass `<local_part>` or full `<local_part>@<domain>`)"),
    (["status", "--identity", "   "], {}, "--identity cannot be empty"),
    (["status", "--identity", "b@mail.zuvek.example"], {"ZUVEK_IDENTITY": "a@mail.zuvek.example"},
     "identity conflict: environment ZUVEK_IDENTITY='a@mail.zuvek.example' conflicts with CLI "
     "`--identity b@mail.zuvek.example` (cannot silently override bound identity)"),
    (["send"], {}, None),
])
def test_refused_before_the_identity_is_judged(zuvek, words, env, message):
    outcome = zuvek.run(*words, env=env)
    if message is None:  # no identity at all: the state refusal comes first
        message = f"identity not initialized at '{default_config(zuvek)}' (source=cwd; run `zuvek init` or pass " \
                  "`--config <path>`)"
    assert (outcome.stdout, outcome.stderr, outcome.status) == ("", failure(message), 1)


def test_auth_never_reads_the_identity(zuvek):
    config = default_config(zuvek)
    config.parent.mkdir(parents=True)
    config.write_bytes(b"{")
    outcome = zuvek.run("auth", "status", env={"ZUVEK_IDENTITY": "worker"})
    assert (outcome.stderr, outcome.status) == ("", 0)
    assert json.loads(outcome.stdout)["configured"] is False
    assert config.read_bytes() == b"{"


def test_selector_verifies_the_identity_at_the_config_path(zuvek):
    box = zuvek.service.add_mailbox("worker")
    config = write_identity(default_config(zuvek), ready_record(box))
    local = box.email.split("@")[0]
    assert zuvek.run("send", "--identity", local.upper()).stderr == failure("missing --to <address>")
    assert zuvek.run("send", env={"ZUVEK_IDENTITY": box.email.upper()}).stderr == failure("missing --to <address>")
    other = zuvek.run("send", "--identity", "someone-else")
    assert other.stderr == failure(
        f"identity mismatch: requested 'someone-else', but '{config}' (source=cwd) belongs to '{box.email}' "
        "(`--identity` strictly verifies the selected config and does not search the machine; pass "
        "`--config <path>` or set `ZUVEK_CONFIG`)")
    forced = zuvek.run("init", "--identity", box.email, "--force")
    assert forced.stderr == failure(f"refusing `zuvek init --force` on '{config}' while identity '{box.email}' is "
                                    "bound (cannot replace bound identity)")


def test_pending_identity_refuses_inbox_and_daemon(zuvek):
    config = write_identity(default_config(zuvek), identity_record(ticket="tkt_x"))
    for words in (["inbox"], ["daemon", "status"]):
        outcome = zuvek.run(*words)
        assert outcome.stderr == failure(f"account not ready yet at '{config}' (run `zuvek init --wait`)"), words
    pending = zuvek.run("pop", "--identity", "agent")
    assert pending.stderr == failure(f"identity mismatch: requested 'agent', but '{config}' (source=cwd) is still "
                                     "pending/unclaimed (run `zuvek init --wait` or pass `--config <path>`)")


def test_pop_binds_an_empty_inbox_and_inbox_never_does(zuvek):
    box = zuvek.service.add_mailbox("worker")
    config = write_identity(default_config(zuvek), ready_record(box))
    root = Path(os.path.realpath(zuvek.cwd))
    looked = zuvek.run("inbox", "--inbox-dir", "fresh")
    assert (looked.status, looked.stdout, looked.stderr) == (0, "[]\n", "")
    assert not (root / "fresh").exists()
    popped = zuvek.run("pop", "--inbox-dir", "fresh/box")
    assert (popped.status, popped.stdout, popped.stderr) == (0, "[]\n", "")
    marker = json.loads((root / "fresh" / "box" / ".inbox-owner").read_text())
    assert marker == {"schema_version": 1, "email": box.email, "mailbox_id": box.id, "config_path": str(config)}
    assert sorted(os.listdir(root / "fresh" / "box")) == [".inbox-owner"]


def test_inbox_checks_are_skipped_where_no_inbox_is_used(zuvek):
    box = zuvek.service.add_mailbox("worker")
    write_identity(default_config(zuvek), ready_record(box))
    full = Path(os.path.realpath(zuvek.cwd)) / "full"
    full.mkdir()
    (full / "note.txt").write_text("mine")
    refused = zuvek.run("pop", "--inbox-dir", str(full))
    assert refused.stderr == failure(
        f"inbox directory '{full}' is non-empty and has no owner marker ('.inbox-owner'); refusing to guess "
        "ownership or silently claim existing files \u2014 move existing files out or use an empty directory")
    stopped = zuvek.run("daemon", "stop", "--inbox-dir", str(full))
    assert (stopped.status, stopped.stdout, stopped.stderr) == (0, '{"status":"not_running"}\n', "")
    assert zuvek.run("inbox", "--inbox-dir", " ").stderr == failure("option `--inbox-dir` cannot be empty")
    assert sorted(os.listdir(full)) == ["note.txt"]


def test_server_text_reaches_the_resolution(zuvek):
    box = zuvek.service.add_mailbox("worker")
    write_identity(default_config(zuvek), ready_record(box))
    for server, shown in (("http://https://host", "https://host"), ("host:99999", "host:99999")):
        outcome = zuvek.run("auth", "--server", server)
        assert outcome.stderr == failure(f"invalid server port in '{shown}'"), server
    assert zuvek.run("send", server=False, env={"ZUVEK_SERVER": "127.0.0.1:x"}).stderr == \
        failure("invalid server port in '127.0.0.1:x'")


def test_memory_exhaustion_ends_the_command_with_one_failure_line(zuvek):
    # An identity file of 3 GiB (sparse) is read whole, and the reading outgrows a 1 GiB limit.
    config = default_config(zuvek)
    config.parent.mkdir(parents=True)
    with open(config, "wb") as sparse:
        sparse.truncate(3 << 30)
    done = subprocess.run([zuvek.binary, "status"], cwd=zuvek.cwd, env=zuvek.env(), capture_output=True, timeout=120,
                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30)))
    assert (done.returncode, done.stdout, done.stderr.decode()) == (1, b"", failure("out of memory"))
