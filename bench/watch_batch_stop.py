#!/usr/bin/python3
"""How soon `wait --forever --sink-only` exits after a SIGTERM that comes while it handles one batch
of 8,000 waiting small messages (about 10 MB, within the 32 MiB reply bound): once as it begins to
open them (the whole reply read) and once while it stores their mail files (after the first 100).
Goal: within 3 s of the signal, the batch left on the server. Run it on a busy machine as well.

Usage: bench/watch_batch_stop.py [rounds] [messages]   (default 3 rounds of 8000)
Environment: ZUVEK_BIN (default build/release/zuvek), ZUVEK_BENCH_DIR (default /var/tmp)."""
from __future__ import annotations

import os
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

from watch_common import Mailbox, MailService, disk_work_dir, env, mail_crypto, program
from mailservice import Reply  # noqa: E402 (on the path that watch_common sets)

GOAL_SECS = 3.0
TEXT_BYTES = 600


def queue_batch(box: Mailbox, count: int) -> None:
    """count messages of one signed payload under one ephemeral key, each with a nonce of its own."""
    payload = mail_crypto.signed_payload(box.sender.email, box.recipient["email"], "bench", "x" * TEXT_BYTES,
                                         box.seed_hex)
    ephemeral = os.urandom(32)
    plaintext = mail_crypto.compact(payload)
    box.queue([mail_crypto.seal(plaintext, box.recipient["pubkey_hex"], box.sender.email, ephemeral_priv=ephemeral)
               for _ in range(count)])


def stored(inbox: Path) -> int:
    try:
        return sum(1 for entry in os.scandir(inbox) if entry.name.startswith("mail-"))
    except FileNotFoundError:
        return 0


def one_stop(zuvek: str, service: MailService, root: Path, count: int, when: str) -> tuple[float, int, int, int]:
    """(seconds from the signal to the exit, files stored, messages still waiting, exit status)."""
    root.mkdir()
    box = Mailbox(service, root)
    queue_batch(box, count)
    inbox = box.cwd / ".zuvek" / "inbox"
    signalled = threading.Event()
    holder: dict = {}

    def stop() -> None:
        holder["ready"].wait(10)
        holder["at"] = time.monotonic()
        holder["process"].send_signal(signal.SIGTERM)
        signalled.set()

    if when == "opening":
        waiting = service.mailboxes[box.recipient["id"]].queue
        body = {"id": box.recipient["id"], "count": len(waiting), "remaining_slots": 0,
                "messages": [dict(m) for m in waiting]}
        service.push("GET /v1/messages/{id}", Reply(200, body, keep_open=True, after_sent=stop))
    holder["ready"] = threading.Event()
    process = subprocess.Popen([zuvek, "wait", "--forever", "--sink-only"], cwd=box.cwd, env=env(service, box.home),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    holder["process"] = process
    holder["ready"].set()
    try:
        if when == "storing":
            give_up = time.monotonic() + 120
            while stored(inbox) < 100 and process.poll() is None and time.monotonic() < give_up:
                time.sleep(0.002)
            stop()
        if not signalled.wait(120):
            sys.exit("the batch was never fetched")
        process.wait(120)
        took = time.monotonic() - holder["at"]
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if process.returncode != 128 + signal.SIGTERM:
        sys.exit(f"wait ended with {process.returncode}: {process.stderr.read().decode()}")
    return took, stored(inbox), box.waiting, process.returncode


def main() -> None:
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    zuvek = program()
    root = disk_work_dir("zuvek-bench-batch-stop-")
    try:
        with MailService() as service:
            for when in ("opening", "storing"):
                runs = [one_stop(zuvek, service, root / f"{when}-{i}", count, when) for i in range(rounds)]
                times = [r[0] for r in runs]
                print(f"SIGTERM while {when} a batch of {count}: exit after median {statistics.median(times):.2f} s, "
                      f"max {max(times):.2f} s (goal: within {GOAL_SECS:.0f} s -> "
                      f"{'met' if max(times) <= GOAL_SECS else 'NOT met'}); files stored "
                      f"{[r[1] for r in runs]}, messages left on the server {[r[2] for r in runs]} "
                      f"({rounds} rounds, {os.cpu_count()} processors, load {os.getloadavg()[0]:.1f})")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
