#!/usr/bin/python3
"""pop of 300 waiting 1 KB messages with a full replay record (2048 pairs), minus pop of none,
against the raw disk work that receiving them demands, measured side by side on the same disk:
300 times (write 2 KB, flush the file and the directory), plus for each of the two trust files
one lock taken and released and one 200 KB atomic replacement. Goal: a ratio of at most 2.

Usage: bench/watch_pop.py [rounds]   (default 5; the median round of each counts)
Environment: ZUVEK_BIN (default build/release/zuvek), ZUVEK_BENCH_DIR (default /var/tmp)."""
from __future__ import annotations

import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

from watch_common import Mailbox, MailService, disk_work_dir, env, program

MESSAGES = 300
REPLAY_PAIRS = 2048
GOAL = 2.0


def full_replay_record() -> str:
    pairs = [[f"{os.urandom(32).hex()}:{os.urandom(12).hex()}", 10_000_000 + i] for i in range(REPLAY_PAIRS)]
    return json.dumps(pairs, separators=(",", ":"))


def raw_disk_work(directory: Path) -> float:
    """Seconds for the least that storing the batch must do on this disk."""
    directory.mkdir()
    record = os.urandom(100 * 1024).hex().encode()  # 200 KB
    mail = os.urandom(1024).hex().encode()  # 2 KB
    started = time.perf_counter()
    dir_fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    for name in ("known_peers", "seen_nonces"):
        lock = directory / f"{name}.lock"
        fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.close(fd)
        temp = directory / f".{name}.json.tmp"
        fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, record)
        os.fsync(fd)
        os.close(fd)
        os.rename(temp, directory / f"{name}.json")
        os.fsync(dir_fd)
        os.unlink(lock)
    for i in range(MESSAGES):
        fd = os.open(directory / f"mail-{i}.json", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, mail)
        os.fsync(fd)
        os.close(fd)
        os.fsync(dir_fd)
    os.close(dir_fd)
    elapsed = time.perf_counter() - started
    shutil.rmtree(directory)
    return elapsed


def timed_pop(zuvek: str, box: Mailbox, home: Path, record: str, sealed: list) -> float:
    """Seconds for one pop of whatever `sealed` holds, from fresh local state."""
    config_dir = box.cwd / ".zuvek"
    for path in config_dir.iterdir():
        if path.name != "identity.json":
            shutil.rmtree(path) if path.is_dir() else path.unlink()
    (config_dir / "seen_nonces.json").write_text(record)
    box.queue(sealed)
    started = time.perf_counter()
    done = subprocess.run([zuvek, "pop"], cwd=box.cwd, env=env(box.service, home), capture_output=True)
    elapsed = time.perf_counter() - started
    if done.returncode != 0 or box.waiting != 0:
        sys.exit(f"pop failed ({done.returncode}): {done.stderr.decode()}")
    stored = len(json.loads(done.stdout))
    if stored != len(sealed):
        sys.exit(f"pop stored {stored} of {len(sealed)} messages")
    return elapsed


def main() -> None:
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    zuvek = program()
    root = disk_work_dir("zuvek-bench-pop-")
    try:
        with MailService() as service:
            box = Mailbox(service, root)
            record = full_replay_record()
            sealed = box.sealed(MESSAGES)
            full, empty, raw = [], [], []
            for i in range(rounds):
                raw.append(raw_disk_work(root / f"raw-{i}"))
                full.append(timed_pop(zuvek, box, box.home, record, sealed))
                empty.append(timed_pop(zuvek, box, box.home, record, []))
        pop_full, pop_empty, disk = (statistics.median(x) for x in (full, empty, raw))
        ratio = (pop_full - pop_empty) / disk
        print(f"pop of {MESSAGES}: {pop_full * 1000:.1f} ms; pop of none: {pop_empty * 1000:.1f} ms; "
              f"raw disk work: {disk * 1000:.1f} ms (medians of {rounds} rounds in {root.parent})")
        print(f"ratio (pop of {MESSAGES} - pop of none) / raw disk work: {ratio:.2f}; goal: at most {GOAL:.0f} -> "
              f"{'met' if ratio <= GOAL else 'NOT met'}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
