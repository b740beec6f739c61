"""The README's first command: `scripts/demo` runs every step and says so on its last line."""
import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def test_demo_passes_and_says_so_last(tmp_path):
    if not os.environ.get("ZUVEK_BIN"):
        pytest.skip("ZUVEK_BIN is not set")
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(tmp_path), "LANG": "C.UTF-8", "TMPDIR": str(tmp_path)}
    done = subprocess.run([str(ROOT / "scripts" / "demo")], env=env, capture_output=True, timeout=300)
    out = done.stdout.decode()
    assert done.returncode == 0, out + done.stderr.decode()
    assert out.splitlines()[-1] == "demo passed: every step did what it should"
    # Nothing is left behind: the agents' directory lived under TMPDIR.
    assert not list(tmp_path.glob("zuvek-demo-*"))
