"""`cmake --install` of the build tree puts the program, and only it, under the prefix's bin."""
import shutil
import subprocess
from pathlib import Path

import pytest


def test_install_puts_the_program_in_the_prefix_bin(zuvek, tmp_path):
    build = Path(zuvek.binary).resolve().parent
    if shutil.which("cmake") is None or not (build / "cmake_install.cmake").exists():
        pytest.skip("no CMake build tree beside the program")
    prefix = tmp_path / "prefix"
    done = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    assert [p.relative_to(prefix) for p in prefix.rglob("*") if not p.is_dir()] == [Path("bin/zuvek")]
    installed = subprocess.run([str(prefix / "bin" / "zuvek"), "--version"], capture_output=True, text=True)
    built = subprocess.run([zuvek.binary, "--version"], capture_output=True, text=True)
    assert (installed.returncode, installed.stdout) == (0, built.stdout)
