"""Keys survive interrupted saves; no released memory block still holds an Account API key, and at exit no
writable memory of the program still holds a mailbox token read from a reply."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from account_identity import config_path, pending_identity, read_identity, ready_identity, write_identity  # noqa
from mailservice import Reply  # noqa: E402

CANARY = "CaNaRy" * 8  # the 48 characters after the key prefix
KEY = "zuvek_ak_" + CANARY


def preload(zuvek, report: Path) -> dict:
    library = Path(zuvek.binary).resolve().parent / "libcanary_free.so"
    if not library.exists():
        pytest.skip(f"{library} is not built")
    return {"LD_PRELOAD": str(library), "ZUVEK_CANARY": CANARY, "ZUVEK_CANARY_REPORT": str(report)}


def test_canary_library_finds_a_key_left_in_a_released_block(zuvek, tmp_path):
    # The path of a missing key file lands in an error text that is freed unwiped: the check works.
    report = tmp_path / "report"
    done = zuvek.run("auth", "login", "--api-key-file", "/nonexistent/" + CANARY, env=preload(zuvek, report))
    assert done.status == 1
    assert report.exists()


def test_login_from_stdin_leaves_no_key_in_released_memory(zuvek, tmp_path):
    report = tmp_path / "report"
    done = zuvek.run("auth", "login", "--api-key-stdin", stdin=(KEY + "\r\n").encode(), env=preload(zuvek, report))
    assert done.status == 0, done.stderr
    assert not report.exists(), report.read_text()
    status = zuvek.run("auth", "status", env=preload(zuvek, report))
    assert status.status == 0
    logout = zuvek.run("auth", "logout", env=preload(zuvek, report))
    assert logout.status == 0
    assert not report.exists(), report.read_text()


@pytest.mark.parametrize("source", ["stdin", "environment"])
def test_team_join_leaves_no_key_in_released_memory(zuvek, mail_service, tmp_path, source):
    record = ready_identity(mail_service)
    write_identity(config_path(zuvek), record)
    mail_service.accounts[KEY] = "core"
    report = tmp_path / "report"
    env = preload(zuvek, report)
    if source == "stdin":
        done = zuvek.run("team", "join", "--api-key-stdin", stdin=KEY.encode(), env=env)
    else:
        done = zuvek.run("team", "join", env=dict(env, ZUVEK_API_KEY=KEY))
    assert done.status == 0, done.stderr
    assert mail_service.requests_to("POST /v1/team/{id}/join")[0].json()["api_key"] == KEY
    assert not report.exists(), report.read_text()


@pytest.mark.parametrize("credential", ["account key", "pro key"])
def test_init_with_key_leaves_no_key_in_released_memory(zuvek, mail_service, tmp_path, credential):
    mail_service.accounts[KEY] = "core"
    mail_service.pro_keys.add(KEY)
    report = tmp_path / "report"
    env = preload(zuvek, report)
    if credential == "account key":
        done = zuvek.run("init", "--api-key-stdin", stdin=KEY.encode(), env=env)
    else:
        done = zuvek.run("init", env=dict(env, ZUVEK_PRO_KEY=KEY))
    assert done.status == 0, done.stderr
    assert not report.exists(), report.read_text()


# --- interrupted saves ------------------------------------------------------------------------

def claimable(zuvek, mail_service):
    """A pending identity whose claim the service answers 201, so the claim saves it."""
    record = pending_identity(ticket="tkt_" + os.urandom(6).hex())
    box = mail_service.add_mailbox("agent", pubkey=record["pubkey_hex"])
    mail_service.tickets[record["ticket"]] = [box.id, 0]
    write_identity(config_path(zuvek), record)
    return record


def traced(zuvek, syscall: str, when: int, action: str):
    if shutil.which("strace") is None:
        pytest.skip("strace is not installed")
    # A sandbox may forbid tracing; that is not a fault of the save.
    if subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True).returncode != 0:
        pytest.skip("strace cannot trace processes here")
    injection = f"inject={syscall}:{action}:when={when}"
    command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", f"trace={syscall}", "-e", injection,
               zuvek.binary, "init", "--no-wait"]
    return subprocess.run(command, cwd=zuvek.cwd, env=zuvek.env(), capture_output=True, timeout=60)


@pytest.mark.parametrize("syscall", ["write,pwrite64,writev", "fsync,fdatasync", "rename,renameat,renameat2"])
@pytest.mark.parametrize("action", ["error=ENOSPC", "signal=KILL"])
def test_interrupted_identity_save_keeps_the_private_key(zuvek, mail_service, syscall, action):
    # The claim's save is interrupted at the first, second, ... call until a run gets through.
    interrupted = 0
    for when in range(1, 40):
        record = claimable(zuvek, mail_service)
        done = traced(zuvek, syscall, when, action)
        identity = read_identity(config_path(zuvek))  # whole and readable, old or new
        assert identity["privkey_hex"] == record["privkey_hex"], (when, done.stderr)
        assert identity["pubkey_hex"] == record["pubkey_hex"]
        if done.returncode == 0 and identity["token"] is not None:
            break
        interrupted += 1
    else:
        pytest.fail("the save never ran to its end under injection")
    assert interrupted > 0, "no call was interrupted"


def test_mailbox_token_of_a_ready_reply_is_not_left_in_released_memory(zuvek, mail_service, tmp_path):
    token = "tok_" + CANARY
    box = mail_service.add_mailbox("agent")
    box.token = token
    mail_service.push("POST /v1/register", Reply(201, dict(mail_service.ready_body(box))))
    report = tmp_path / "report"
    done = zuvek.run("init", env=preload(zuvek, report))
    assert done.status == 0, done.stderr
    assert read_identity(config_path(zuvek))["token"] == token
    assert not report.exists(), report.read_text()


def test_save_by_another_user_keeps_the_files_owner(zuvek, mail_service):
    if os.geteuid() != 0:
        pytest.skip("needs to give files away")
    record = ready_identity(mail_service)
    del record["key_id"], record["ed25519_pubkey_hex"]  # a status run fills them in and saves
    path = config_path(zuvek)
    write_identity(path, record)
    os.chown(path, 12345, 12346)
    done = zuvek.run("status")
    assert done.status == 0, done.stderr
    assert "key_id" in read_identity(path)
    info = path.stat()
    assert (info.st_uid, info.st_gid, info.st_mode & 0o777) == (12345, 12346, 0o600)


def scan_preload(zuvek, report: Path, secret: str, window: int | None = None) -> dict:
    library = Path(zuvek.binary).resolve().parent / "libcanary_scan.so"
    if not library.exists():
        pytest.skip(f"{library} is not built")
    # Only the program itself is scanned: curl, started with the same environment, keeps its own copies.
    env = {"LD_PRELOAD": str(library), "ZUVEK_SCAN_NEEDLE_HEX": secret.encode().hex(),
           "ZUVEK_SCAN_REPORT": str(report), "ZUVEK_SCAN_EXE": str(Path(zuvek.binary).resolve())}
    if window is not None:
        env["ZUVEK_SCAN_WINDOW"] = str(window)
    return env


# A vector register holds 16 bytes; the loader's lazy binding saves those registers on the stack.
PIECE = 16


@pytest.mark.parametrize("needle, window", [(CANARY, None), ("#" * 8 + CANARY[:PIECE] + "#" * 8, PIECE)],
                         ids=["whole", "pieces"])
def test_exit_scan_finds_a_text_left_in_memory(zuvek, tmp_path, needle, window):
    # The command line stays on the stack until the end: the scan sees it there, and in pieces
    # finds a text of which only one piece is there.
    report = tmp_path / "report"
    done = zuvek.run("auth", "login", "--api-key-file", "/nonexistent/" + CANARY,
                     env=scan_preload(zuvek, report, needle, window))
    assert done.status == 1
    assert "[stack]" in report.read_text()


@pytest.mark.parametrize("road", ["plain", "https"])
@pytest.mark.parametrize("command", [["status"], ["init"], ["team"], ["allow", "list"]], ids=" ".join)
def test_token_of_a_claimed_mailbox_is_nowhere_in_memory_at_exit(zuvek, mail_service, tmp_path, road, command):
    # The claim's 201 reply is the service's own, with its full limits; no piece of the token
    # that a register could hold is left anywhere in the program's writable memory.
    token = "tok_" + CANARY
    path = config_path(zuvek)
    record = pending_identity(ticket="tkt_ready")
    write_identity(path, record)
    mail_service.accounts[KEY] = "core"
    box = mail_service.add_mailbox("agent", pubkey=record["pubkey_hex"], team="core")
    box.token = token
    mail_service.tickets["tkt_ready"] = [box.id, 0]
    report = tmp_path / "report"
    env = scan_preload(zuvek, report, token, PIECE)
    if road == "https":
        env.update(zuvek.https_env())
    done = zuvek.run(*command, env=env, server=road == "plain")
    assert done.status == 0, done.stderr
    assert read_identity(path)["token"] == token
    requests = mail_service.api_requests()
    assert requests[0].route == "GET /v1/register/{ticket}"
    assert {r.tls for r in requests} == {road == "https"}
    assert not report.exists(), report.read_text()


def test_no_library_function_is_bound_while_the_program_runs(zuvek, mail_service, tmp_path):
    # A lazy binding at a function's first call saves the vector registers, and whatever bytes of a
    # reply they still hold, on the stack: every binding of the program is done before it starts.
    write_identity(config_path(zuvek), pending_identity(ticket="tkt_ready"))
    box = mail_service.add_mailbox("agent")
    mail_service.tickets["tkt_ready"] = [box.id, 0]
    log = tmp_path / "loader"
    done = zuvek.run("status", env={"LD_DEBUG": "bindings,files", "LD_DEBUG_OUTPUT": str(log)})
    assert done.status == 0, done.stderr
    assert read_identity(config_path(zuvek))["token"] == box.token
    lines = next(tmp_path.glob("loader.*")).read_text().splitlines()
    started = next(i for i, line in enumerate(lines) if "transferring control: " in line)
    program = lines[started].split("transferring control: ", 1)[1]  # as the loader names it
    assert [line for line in lines[started:] if f"binding file {program} [" in line] == []
