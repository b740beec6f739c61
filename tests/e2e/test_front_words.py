"""The front's words: help and version, refused words with their exact messages, and the failure line."""
import os
import subprocess

import pytest

from conftest import BASE_PATH


def test_help_is_printed_for_no_words_and_help_words(zuvek):
    plain = zuvek.run()
    assert plain.status == 0 and plain.stderr == ""
    lines = plain.stdout.split("\n")
    assert lines[0] == "zuvek v0.10.5-beta \u2014 Command-Line Email Client for AI Agents"
    assert lines[-1] == "" and len(lines) == 32  # 31 lines, each ending with a line feed
    assert lines[16] == "  --config <path> / ZUVEK_CONFIG=<path>       Selects identity.json (and its paired default inbox)."
    assert lines[19] == "  --inbox-dir <dir> / ZUVEK_INBOX_DIR=<dir>   Changes local storage path only; never selects identity."
    for words in (["--help"], ["-h"], ["help"], ["status", "--help"], ["send", "help"], ["frob", "-h", "--x"]):
        outcome = zuvek.run(*words)
        assert (outcome.stdout, outcome.stderr, outcome.status) == (plain.stdout, "", 0), words


@pytest.mark.parametrize("words", [["--version"], ["-V"], ["version", "--bogus", "x"], ["--version", "--help"]])
def test_version_line(zuvek, words):
    outcome = zuvek.run(*words)
    assert (outcome.stdout, outcome.stderr, outcome.status) == ("zuvek 0.10.5-beta\n", "", 0)


def test_help_and_version_read_nothing_else(zuvek):
    # A broken environment and a damaged identity are never looked at.
    (zuvek.cwd / ".zuvek").mkdir()
    (zuvek.cwd / ".zuvek" / "identity.json").write_text("{")
    outcome = zuvek.run("status", "--help", env={"ZUVEK_CONFIG": "  ", "ZUVEK_IDENTITY": "x"})
    assert outcome.status == 0 and outcome.stdout.startswith("zuvek v0.10.5-beta")


API_KEY = ("unknown option '--api-key' (plaintext API key CLI flag is not supported; use --api-key-file <path>, "
           "--api-key-stdin, or ZUVEK_API_KEY)")
NO_CC = ("--no-cc is not supported: Owner CC is controlled exclusively by /console CC Owner settings; "
         "re-run without --no-cc")

REFUSED = [
    # Duplicates come before the command word is even looked at.
    (["frob", "--config", "a", "--config", "b"], "duplicate option '--config' is not allowed"),
    (["status", "--identity", "a", "--identity", "b"], "duplicate option '--identity' is not allowed"),
    (["pop", "--inbox-dir", "a", "--inbox-dir", "b"], "duplicate option '--inbox-dir' is not allowed"),
    (["status", "--config", "a", "--config"], "missing value for option '--config'"),
    (["frob"], "unknown subcommand 'frob' (run `zuvek --help` for usage)"),
    (["HELP"], "unknown subcommand 'HELP' (run `zuvek --help` for usage)"),
    (["status", "--version"], "unknown option '--version'"),
    (["send", "--to", "x", "--help"], "unknown option '--help'"),
    (["status", "--verbose"], "unknown option '--verbose'"),
    (["status", "x"], "unexpected positional argument 'x'"),
    (["status", ""], "unexpected positional argument ''"),
    (["auth", "--identity", "a"], "unknown option '--identity'"),
    (["send", "--to", "-x"], "invalid value '-x' for option '--to'"),
    (["send", "--body", "--to", "peer"], "missing value for option '--body'"),
    (["send", "--to=peer"], "unknown option '--to=peer'"),
    (["auth", "login", "--api-key", "k"], API_KEY),
    (["auth", "--api-key=k"], API_KEY),
    (["send", "--no-cc", "--bogus"], NO_CC),
    (["reply", "--body", "--no-cc"], NO_CC),
    (["auth", "logout", "--api-key-stdin"], "`--api-key-file` and `--api-key-stdin` are only valid with `zuvek auth login`"),
    (["auth", "frob", "--api-key-file", "k"], "unknown auth action 'frob' (expected login, status, or logout)"),
    (["reply", "--seen", "--accept", "--next", "done"], "cannot combine --seen and --accept (--accept already implies seen)"),
    (["reply", "--accept", "--next", "done"], "cannot combine --next with --seen/--accept (receipts do not take --next)"),
    (["reply", "--next", "later"], "invalid --next 'later' (expected one of: continue, handoff, blocked, done, fyi)"),
    (["inbox", "list", "latest"], "unexpected positional argument 'latest'"),
    (["inbox", "frob"], "unknown inbox action 'frob' (expected list or read)"),
    (["allow", "@team", "x"], "unexpected positional argument 'x' after `zuvek allow @team` "
                              "(use `zuvek allow set @team ...` for multiple entries)"),
    (["allow", "clear", "x"], "unexpected positional argument 'x'"),
    (["allow", "frob"], "unknown allow action 'frob'"),
    (["wait", "--once", "--forever"], "cannot combine `--once` with `--forever`"),
    (["daemon", "--once"], "`--once` is only valid with `zuvek wait`"),
    (["daemon", "start", "--handoff-json"], "`--handoff-json` is only valid with `zuvek wait`"),
    (["wait", "--handoff-json", "--forever"], "cannot combine `--handoff-json` with `--forever`"),
    (["daemon", "restart"], "unknown daemon action 'restart' (expected start, stop, or status)"),
    (["team", "--team-only"], "`--api-key-file`, `--api-key-stdin`, `--team-only`, and `--no-env` require `zuvek team join`"),
    (["team", "list", "--team-only"],
     "`--api-key-file`, `--api-key-stdin`, `--team-only`, and `--no-env` are only valid with `zuvek team join`"),
    (["team", "list", "--set", "k=v"], "cannot combine `zuvek team list` with extra arguments"),
    (["team", "leave", "x"], "cannot combine `zuvek team leave` with extra arguments"),
    (["team", "join", "x"], "unexpected positional argument 'x' after `zuvek team join`"),
    (["team", "join", "--refresh-env"], "`--refresh-env` cannot be combined with `zuvek team join`"),
    (["team", "set-role"], "missing role description for `zuvek team set-role <desc>`"),
    (["team", "set-role", "lead", "--role", "x"], "cannot combine `zuvek team set-role <desc>` with --set-role/--role"),
    (["team", "frob", "--team-only"], "unknown team action 'frob' (expected list, set-role, join, or leave)"),
]


@pytest.mark.parametrize("words,message", REFUSED, ids=[" ".join(w) or "-" for w, _ in REFUSED])
def test_refused_words(zuvek, words, message):
    outcome = zuvek.run(*words)
    assert (outcome.stdout, outcome.stderr, outcome.status) == ("", f'Error: "{message}"\n', 1)


ESCAPES = [
    ('--a"b', r'--a\"b'),
    ("--a\\b", r"--a\\b"),
    ("--a\tb\nc\rd", r"--a\tb\nc\rd"),
    ("--bell\x07\x1b\x7f", r"--bell\u{7}\u{1b}\u{7f}"),
    ("--rtl\u202egnp.exe\u2066\u200f", r"--rtl\u{202e}gnp.exe\u{2066}\u{200f}"),
    ("--zero\u200bwidth\ufeff", r"--zero\u{200b}width\u{feff}"),
    ("--caf\u00e9\u2014\U0001F600", "--caf\u00e9\u2014\U0001F600"),
]


@pytest.mark.parametrize("word,shown", ESCAPES)
def test_failure_line_escapes(zuvek, word, shown):
    outcome = zuvek.run("status", word)
    assert (outcome.stdout, outcome.stderr, outcome.status) == ("", f"Error: \"unknown option '{shown}'\"\n", 1)


def raw_run(zuvek, args, **kwargs):
    env = {"PATH": BASE_PATH, "HOME": str(zuvek.home), "LANG": "C.UTF-8", "ZUVEK_SERVER": zuvek.service.address}
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([zuvek.binary, *args], cwd=zuvek.cwd, env=env, timeout=60, **kwargs)


def test_a_word_that_is_not_utf8_is_refused_by_position(zuvek):
    done = raw_run(zuvek, ["status", "--config", b"a\xffb"], stdin=subprocess.DEVNULL)
    assert (done.stdout, done.stderr, done.returncode) == (b"", b'Error: "command-line argument 3 is not valid UTF-8"\n', 1)
    done = raw_run(zuvek, [b"\xc0\xaf"], stdin=subprocess.DEVNULL)
    assert done.stderr == b'Error: "command-line argument 1 is not valid UTF-8"\n' and done.returncode == 1


def test_an_undelivered_result_is_a_failure(zuvek):
    with open("/dev/full", "wb") as full:
        done = raw_run(zuvek, ["--version"], stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE)
    assert done.returncode == 1
    assert done.stderr == b'Error: Os { code: 28, kind: StorageFull, message: "No space left on device" }\n'


def test_closed_pipe_on_standard_output_is_a_failure(zuvek):
    reader, writer = os.pipe()
    os.close(reader)
    try:
        done = raw_run(zuvek, ["--help"], stdin=subprocess.DEVNULL, stdout=writer, stderr=subprocess.PIPE)
    finally:
        os.close(writer)
    assert done.returncode == 1
    assert done.stderr == b'Error: Os { code: 32, kind: BrokenPipe, message: "Broken pipe" }\n'


def test_closed_standard_streams_are_reopened(zuvek):
    # With stdin and stdout closed the run still answers: the version goes nowhere, and the
    # failure line of a refused word still reaches standard error.
    script = f'exec 0<&- 1>&- "{zuvek.binary}" "$@"'
    done = subprocess.run(["/bin/sh", "-c", script, "sh", "--version"], capture_output=True, timeout=60,
                          env={"PATH": BASE_PATH})
    assert (done.returncode, done.stderr) == (0, b"")
    done = subprocess.run(["/bin/sh", "-c", script, "sh", "frob"], capture_output=True, timeout=60,
                          env={"PATH": BASE_PATH})
    assert done.returncode == 1
    assert done.stderr == b'Error: "unknown subcommand \'frob\' (run `zuvek --help` for usage)"\n'


def test_version_and_help_answer_from_a_directory_or_before_words_that_are_not_utf8(zuvek, tmp_path):
    directory = os.path.join(os.fsencode(tmp_path), b"caf\xff")
    os.mkdir(directory)
    installed = os.path.join(directory, b"zuvek")
    os.symlink(os.fsencode(os.path.abspath(zuvek.binary)), installed)
    version = b"zuvek 0.10.5-beta\n"
    for args, out in (([installed, "--version"], version), ([zuvek.binary, "--version", b"\xff"], version),
                      ([zuvek.binary, "-V", "--config", b"a\xffb"], version),
                      ([zuvek.binary, "status", "--help", b"\xc0"], None)):
        done = subprocess.run(args, cwd=zuvek.cwd, env={"PATH": BASE_PATH, "HOME": str(zuvek.home)},
                              capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        assert (done.stderr, done.returncode) == (b"", 0), args
        assert done.stdout == out if out else done.stdout.startswith(b"zuvek v"), args
    done = raw_run(zuvek, ["status", b"\xff", "--help"], stdin=subprocess.DEVNULL)
    assert (done.stderr, done.returncode) == (b'Error: "command-line argument 2 is not valid UTF-8"\n', 1)
