"""The committed table of characters that the failure line escapes is what its generator makes."""
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
UNICODE_DATA = Path("/usr/share/unicode/UnicodeData.txt")


def test_committed_table_matches_the_generator():
    assert UNICODE_DATA.exists(), "scripts/setup installs unicode-data"
    made = subprocess.run(["/usr/bin/python3", str(ROOT / "scripts" / "gen-printable-table"), str(UNICODE_DATA)],
                          capture_output=True, check=True, timeout=60).stdout
    assert made == (ROOT / "src" / "base" / "debug_form_table.cpp").read_bytes()
