"""Shared pieces of the benchmarks: the loopback service, a sender identity, and median timings."""
from __future__ import annotations

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "support"))

from account_identity import ready_identity, write_identity  # noqa: E402,F401
from mailservice import MailService  # noqa: E402,F401


def binary() -> str:
    return sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build" / "release" / "zuvek")


def base_env(home: Path, extra: dict | None = None) -> dict:
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8"}
    env.update(extra or {})
    return env


def _timed(command, **kwargs) -> float:
    start = time.perf_counter()
    if callable(command):
        command()
    else:
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return (time.perf_counter() - start) * 1000


def medians_ms(commands: list, runs: int, warmup: int = 3, **kwargs) -> list[float]:
    """The median wall time of each command, the commands taking turns run by run, so that a change
    in the machine's load during the measurement weighs on all of them alike."""
    times: list[list[float]] = [[] for _ in commands]
    for n in range(warmup + runs):
        for command, kept in zip(commands, times):
            elapsed = _timed(command, **kwargs)
            if n >= warmup:
                kept.append(elapsed)
    return [statistics.median(kept) for kept in times]


def verdict(name: str, ours: float, theirs: float, goal: float) -> str:
    ratio = ours / theirs
    return f"{name}: ratio {ratio:.2f} (goal <= {goal}) {'met' if ratio <= goal else 'NOT met'}"


def cpu_note() -> str:
    return f"({os.cpu_count()} processors)"
