"""Two agents exchanging mail through the loopback test service, step by step.

Run through `scripts/demo`, which sets up and builds first. Every step prints the command line it ran and
the JSON it got; the last line says whether every step did what it should (exit status 0 only then).
`--keep` leaves the temporary directory in place and says where it is.
"""
from __future__ import annotations

import json
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from mailservice import MailService  # noqa: E402

BINARY = ROOT / "build" / "release" / "zuvek"
COMMAND_TIMEOUT_SECS = 60
HOOK_WAIT_SECS = 60


class StepFailed(Exception):
    pass


class Agent:
    def __init__(self, name: str, root: Path, service: MailService):
        self.name = name
        self.dir = root / name
        self.home = root / f"{name}-home"
        self.dir.mkdir()
        self.home.mkdir()
        self.env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(self.home), "LANG": "C.UTF-8",
                    "ZUVEK_SERVER": service.address}
        self.email = ""

    def run(self, *args: str) -> tuple[str, str]:
        print(f"\n[{self.name}] $ zuvek {shlex.join(args)}", flush=True)
        done = subprocess.run([str(BINARY), *args], cwd=self.dir, env=self.env, capture_output=True,
                              timeout=COMMAND_TIMEOUT_SECS)
        out, err = done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")
        for line in out.splitlines():
            print(f"  {line}")
        for line in err.splitlines():
            print(f"  (stderr) {line}")
        if done.returncode != 0:
            raise StepFailed(f"`zuvek {args[0]}` of {self.name} exited with status {done.returncode}")
        return out, err

    def run_json(self, *args: str):
        out, _ = self.run(*args)
        try:
            return json.loads(out)
        except ValueError:
            raise StepFailed(f"`zuvek {args[0]}` of {self.name} did not print one JSON value") from None


def expect(condition: bool, what: str) -> None:
    if not condition:
        raise StepFailed(what)


def register(agent: Agent) -> None:
    result = agent.run_json("init", "--prefix", agent.name)
    expect(result.get("status") == "ready", f"{agent.name} is not registered")
    agent.email = result["email"]


def exchange(alice: Agent, bob: Agent) -> None:
    report = alice.run_json("send", "--to", bob.email, "--subject", "Review the parser",
                            "--body", "Please review the parser change and tell me when it is done.",
                            "--next", "handoff")
    expect("msg_id" in report, "alice's send was not accepted")
    first_id = report.get("message_id")

    popped = bob.run_json("pop")
    expect(len(popped) == 1 and popped[0].get("message_id") == first_id and popped[0].get("next") == "handoff",
           "bob did not receive alice's message with its next step")
    expect(popped[0].get("from") == alice.email, "bob's copy does not name alice as its sender")

    receipt = bob.run_json("reply", "--accept")
    expect(receipt.get("receipt") == "accepted" and receipt.get("in_reply_to") == first_id,
           "bob's receipt does not answer alice's message")
    answer = bob.run_json("reply", "--next", "done", "--body", "Reviewed: two comments, otherwise good to go.")
    expect(answer.get("next") == "done" and answer.get("in_reply_to") == first_id,
           "bob's answer does not carry its next step")

    received = []
    for _ in range(2):
        received += alice.run_json("wait", "--timeout", "10")
        if len(received) >= 2:
            break
    kinds = sorted((m.get("receipt") or m.get("next") or "") for m in received)
    expect(kinds == ["accepted", "done"], "alice did not receive both the receipt and the answer")

    expect(len(alice.run_json("inbox")) == 2, "alice's inbox does not list two messages")
    expect(len(bob.run_json("inbox")) == 1, "bob's inbox does not list one message")


def delivery(alice: Agent, bob: Agent, root: Path) -> None:
    hook_log = root / "hook.log"
    hook = f'printf "%s\\n" "$ZUVEK_FROM: $ZUVEK_SUBJECT" >> {shlex.quote(str(hook_log))}'
    started = bob.run_json("daemon", "start", "--exec", hook)
    expect(started.get("status") == "started", "bob's daemon did not start")
    try:
        alice.run_json("send", "--to", bob.email, "--subject", "Ship it", "--body", "Release when ready.",
                       "--next", "fyi")
        print(f"\n[demo] waiting up to {HOOK_WAIT_SECS} s for bob's hook to write {hook_log.name}", flush=True)
        deadline = time.monotonic() + HOOK_WAIT_SECS
        line = ""
        while time.monotonic() < deadline and not line:
            line = hook_log.read_text().strip() if hook_log.exists() else ""
            time.sleep(0.2)
        print(f"  {line or '(nothing)'}")
        expect(line == f"{alice.email}: Ship it", "bob's hook did not write alice's second message")
    finally:
        stopped = bob.run_json("daemon", "stop")
    expect(stopped.get("status") == "stopped", "bob's daemon did not stop")


def interrupted(signum, _frame):
    raise KeyboardInterrupt(f"signal {signum}")


def main(argv: list[str]) -> int:
    # A stop by signal still runs every clean-up below: the daemon, the service and the directory.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)
    keep = "--keep" in argv[1:]
    unknown = [word for word in argv[1:] if word != "--keep"]
    if unknown:
        print(f"usage: scripts/demo [--keep] (unknown: {' '.join(unknown)})", file=sys.stderr)
        return 2
    root = Path(tempfile.mkdtemp(prefix="zuvek-demo-"))
    service = MailService().start()
    verdict = "demo passed: every step did what it should"
    status = 0
    try:
        print(f"[demo] loopback mail service at {service.address}, agents in {root}", flush=True)
        alice, bob = Agent("alice", root, service), Agent("bob", root, service)
        register(alice)
        register(bob)
        exchange(alice, bob)
        delivery(alice, bob, root)
    except (StepFailed, subprocess.TimeoutExpired, OSError) as failure:
        verdict, status = f"demo failed: {failure}", 1
    except KeyboardInterrupt:
        verdict, status = "demo failed: interrupted", 130
    finally:
        service.stop()
        if keep:
            print(f"\n[demo] kept {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    print(f"\n{verdict}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
