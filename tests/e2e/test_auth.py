"""The auth command: storing, showing and removing the Account API key."""
import json
import os
import stat

import pytest

KEY = "zuvek_ak_" + "0123456789abcdef" * 3


def key_path(zuvek):
    return zuvek.home / ".zuvek" / "account.key"


def test_login_from_stdin_trims_crlf_and_stores_key_privately(zuvek):
    done = zuvek.run("auth", "login", "--api-key-stdin", stdin=(KEY + "\r\n").encode())
    path = key_path(zuvek)
    assert (done.status, done.stderr) == (0, "")
    assert done.stdout == json.dumps({"key_hint": "zuvek_ak_0123...cdef", "path": str(path), "status": "saved"},
                                     separators=(",", ":")) + "\n"
    assert path.read_bytes() == (KEY + "\n").encode()
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    assert stat.S_IMODE(path.parent.stat().st_mode) == 0o700

    status = zuvek.run("auth", "status")
    assert (status.status, status.stderr) == (0, "")
    assert status.json() == {"configured": True, "key_hint": "zuvek_ak_0123...cdef", "path": str(path)}
    assert zuvek.run("auth").stdout == status.stdout


def test_login_from_file_and_environment(zuvek):
    key_file = zuvek.cwd / "key.txt"
    key_file.write_text("\n\n  " + KEY + "  \n\n")
    assert zuvek.run("auth", "login", "--api-key-file", "key.txt").status == 0
    assert key_path(zuvek).read_text() == KEY + "\n"
    other = "zuvek_ak_" + "f" * 48
    done = zuvek.run("auth", "login", env={"ZUVEK_API_KEY": other})
    assert done.status == 0 and done.json()["key_hint"] == "zuvek_ak_ffff...ffff"
    assert key_path(zuvek).read_text() == other + "\n"


@pytest.mark.parametrize("args, stdin, env, message", [
    (["auth", "login"], b"", {}, "missing Account API Key for `zuvek auth login` (pass --api-key-file <path>, "
                                 "--api-key-stdin, or set ZUVEK_API_KEY)"),
    (["auth", "login", "--api-key-stdin"], KEY[:-1].encode(), {},
     "invalid Account API Key format (expected 57-char `zuvek_ak_...` key)"),
    (["auth", "login", "--api-key-stdin"], (KEY + "0").encode(), {},
     "invalid Account API Key format (expected 57-char `zuvek_ak_...` key)"),
    (["auth", "login", "--api-key-stdin"], KEY.upper().encode(), {},
     "invalid Account API Key format (expected 57-char `zuvek_ak_...` key)"),
    (["auth", "login", "--api-key-stdin"], b"zuvek_ak_ abc", {},
     "--api-key-stdin contains invalid whitespace or control characters"),
    (["auth", "login", "--api-key-stdin"], b" \r\n ", {}, "--api-key-stdin received empty input"),
    (["auth", "login", "--api-key-stdin"], b"\xff\xfe", {},
     "failed to read API key from stdin: stream did not contain valid UTF-8"),
    (["auth", "login", "--api-key-stdin"], b"k" * 5000, {}, "Account API key input is larger than 4096 bytes"),
    (["auth", "login", "--api-key-file", "/dev/zero"], b"", {}, "Account API key input is larger than 4096 bytes"),
    (["auth", "login", "--api-key-file", "missing.txt"], b"", {},
     "failed to read --api-key-file 'missing.txt': No such file or directory (os error 2)"),
    (["auth", "login"], b"", {"ZUVEK_API_KEY": "   "}, "ZUVEK_API_KEY environment variable cannot be empty"),
    (["auth", "login"], b"", {"ZUVEK_API_KEY": "zuvek_ak_\u00e9"},
     "ZUVEK_API_KEY environment variable contains invalid whitespace or control characters"),
])
def test_login_refusals_write_nothing(zuvek, args, stdin, env, message):
    done = zuvek.run(*args, stdin=stdin, env=env)
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == "Error: " + json.dumps(message) + "\n"
    assert not key_path(zuvek).exists()


def test_logout_overwrites_the_bytes_in_place_then_removes_the_file(zuvek):
    path = key_path(zuvek)
    path.parent.mkdir(mode=0o700)
    path.write_bytes(b"k" * 10000)
    # A second name for the same file shows what happened to its bytes.
    witness = zuvek.home / "witness"
    os.link(path, witness)
    done = zuvek.run("auth", "logout")
    assert (done.status, done.stderr) == (0, "")
    assert done.json() == {"existed": True, "path": str(path), "status": "removed"}
    assert not path.exists()
    assert witness.read_bytes() == b"\0" * 10000

    path.write_bytes(b"short")
    os.unlink(witness)
    os.link(path, witness)
    assert zuvek.run("auth", "logout").status == 0
    assert witness.read_bytes() == b"\0" * 64

    again = zuvek.run("auth", "logout")
    assert again.json() == {"existed": False, "path": str(path), "status": "removed"}
    assert zuvek.run("auth", "status").json() == {"configured": False, "path": str(path)}


def test_status_hint_of_short_content_is_the_placeholder(zuvek):
    path = key_path(zuvek)
    path.parent.mkdir(mode=0o700)
    path.write_text("short\n")
    assert zuvek.run("auth", "status").json()["key_hint"] == "zuvek_ak_..."


def test_home_state_directory_comes_from_zuvek_home(zuvek):
    state = zuvek.cwd / "state"
    done = zuvek.run("auth", "login", "--api-key-stdin", stdin=KEY.encode(), env={"ZUVEK_HOME": f"  {state}  "})
    assert done.status == 0
    assert (state / "account.key").read_text() == KEY + "\n"
    none = zuvek.run("auth", "status", env={"HOME": None, "ZUVEK_HOME": " "})
    assert none.status == 1
    assert none.stderr == ("Error: \"cannot determine home directory for `~/.zuvek/account.key` "
                           "(set HOME or ZUVEK_HOME)\"\n")


@pytest.mark.parametrize("make, failure", [
    (lambda path: path.write_bytes(b"zuvek_ak_\xff\xfe\n"),
     'Custom { kind: InvalidData, error: "stream did not contain valid UTF-8" }'),
    (lambda path: path.mkdir(), 'Os { code: 21, kind: IsADirectory, message: "Is a directory" }'),
])
def test_status_of_an_unreadable_key_file_is_the_read_error(zuvek, make, failure):
    path = key_path(zuvek)
    path.parent.mkdir(mode=0o700)
    make(path)
    done = zuvek.run("auth", "status")
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == "Error: " + failure + "\n"


@pytest.mark.parametrize("words, failure", [
    (["auth", "status"], 'Os { code: 22, kind: InvalidInput, message: "Invalid argument" }'),
    (["auth", "login", "--api-key-stdin"], 'Os { code: 22, kind: InvalidInput, message: "Invalid argument" }'),
    (["init", "--no-wait"], "\"failed to read default Account API Key '{path}': Invalid argument (os error 22)\""),
])
def test_a_pipe_in_place_of_the_key_file_is_refused_without_waiting(zuvek, words, failure):
    path = key_path(zuvek)
    path.parent.mkdir(mode=0o700)
    os.mkfifo(path)
    done = zuvek.run(*words, stdin=KEY.encode(), timeout=10)
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == "Error: " + failure.replace("{path}", str(path)) + "\n"

    removed = zuvek.run("auth", "logout", timeout=10)
    assert removed.json() == {"existed": True, "path": str(path), "status": "removed"}
    assert not os.path.lexists(path)


def test_logout_zeros_the_key_that_login_wrote_through_a_symlink(zuvek):
    target = zuvek.home / "secrets" / "zuvek.key"
    target.parent.mkdir()
    path = key_path(zuvek)
    path.parent.mkdir(mode=0o700)
    path.symlink_to(target)
    assert zuvek.run("auth", "login", "--api-key-stdin", stdin=KEY.encode()).status == 0
    assert target.read_text() == KEY + "\n"
    done = zuvek.run("auth", "logout")
    assert (done.status, done.stderr) == (0, "")
    assert done.json() == {"existed": True, "path": str(path), "status": "removed"}
    assert not os.path.lexists(path)
    assert target.read_bytes() == b"\0" * 64
