"""Request checks and reply reading: refusals before any attempt, and replies read in linear time."""
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from account_identity import error_line  # noqa: E402


@pytest.mark.parametrize("how", ["option", "variable"])
def test_host_with_cr_lf_is_refused_before_any_attempt(zuvek, mail_service, how):
    server = f"127.0.0.1\r\nX-Injected: 1:{mail_service.port}"
    args, env = (["--server", server], {}) if how == "option" else ([], {"ZUVEK_SERVER": server})
    start = time.monotonic()
    done = zuvek.run("init", *args, env=env, server=False)
    elapsed = time.monotonic() - start
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == error_line("refusing request: host contains a control character")
    assert elapsed < 0.3  # three attempts would sleep 900 ms
    assert mail_service.requests == []
