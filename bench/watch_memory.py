#!/usr/bin/python3
"""Peak resident memory (VmHWM, children excluded) of a release `wait --forever --sink-only`
after one batch of 300 waiting 1 KB messages and three idle rounds. Goal: under 8 MB.
Takes about 20 seconds: the idle rounds of a forever run are 5 to 6.5 seconds apart.

Usage: bench/watch_memory.py [messages]   (default 300)
Environment: ZUVEK_BIN (default build/release/zuvek), ZUVEK_BENCH_DIR (default /var/tmp)."""
from __future__ import annotations

import shutil
import signal
import subprocess
import sys
import time

from watch_common import Mailbox, MailService, env, program, work_dir

MESSAGES = int(sys.argv[1]) if len(sys.argv) > 1 else 300
IDLE_ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
GOAL_KB = 8 * 1024


def status_kb(pid: int, field: str) -> int:
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for pid {pid}")


def wait_for(condition, seconds: float, what: str) -> None:
    give_up = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > give_up:
            sys.exit(f"gave up waiting for {what}")
        time.sleep(0.05)


def main() -> None:
    zuvek = program()
    root = work_dir("zuvek-bench-memory-")
    try:
        with MailService() as service:
            box = Mailbox(service, root)
            cwd, home = box.cwd, box.home
            box.queue(box.sealed(MESSAGES))
            process = subprocess.Popen([zuvek, "wait", "--forever", "--sink-only"], cwd=cwd, env=env(service, home),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                wait_for(lambda: box.waiting == 0 or process.poll() is not None, 30, "the batch to be acknowledged")
                if process.poll() is not None:
                    sys.exit(f"wait ended early ({process.returncode}): {process.stderr.read().decode()}")
                after_batch = len(service.datagrams)
                wait_for(lambda: len(service.datagrams) >= after_batch + IDLE_ROUNDS, 40, "three idle rounds")
                time.sleep(1)  # the last round's reply is handled
                peak_kb = status_kb(process.pid, "VmHWM")
                file_kb, anon_kb = status_kb(process.pid, "RssFile"), status_kb(process.pid, "RssAnon")
                stored = len(list((cwd / ".zuvek" / "inbox").glob("mail-*.json")))
            finally:
                process.send_signal(signal.SIGTERM)
                process.wait(timeout=10)
        if stored != MESSAGES:
            sys.exit(f"stored {stored} of {MESSAGES} messages")
        print(f"wait --forever VmHWM after {MESSAGES} x 1 KB and {IDLE_ROUNDS} idle rounds: {peak_kb} kB "
              f"({peak_kb / 1024:.2f} MB); goal: under {GOAL_KB // 1024} MB -> "
              f"{'met' if peak_kb < GOAL_KB else 'NOT met'}")
        print(f"resident now: {file_kb} kB of program and library pages, {anon_kb} kB of the program's own memory")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
