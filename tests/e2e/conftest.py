"""Fixtures of the end-to-end tests.

- `certificate`: a self-signed certificate for "mail.zuvek.example" (made once per session);
  `untrusted_certificate`: another one for the same name, which the service does not serve.
- `mail_service`: a started `mailservice.MailService` with fresh state, stopped after the test.
- `zuvek`: a `Zuvek` runner for the built program (env ZUVEK_BIN; tests using it are skipped when unset).
  `zuvek.run(*args, stdin=b"", env=None, server=True, cwd=None)` runs the program in `zuvek.cwd`, with
  HOME=`zuvek.home`, an explicit minimal environment (PATH, HOME, LANG and `env`; nothing of the
  machine's own agent, proxy or ZUVEK_ variables), the given bytes on standard input, and
  ZUVEK_SERVER=<the service> unless `server=False`. A value of None in `env` removes that variable.
  It returns an `Outcome` with `stdout`, `stderr` (text), `status` (exit status) and `json()`.
  `zuvek.https_env()` gives the variables that route the default host through the service over
  HTTPS (HTTPS_PROXY and CURL_CA_BUNDLE); use it with `server=False`.
"""
from __future__ import annotations

import json
import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

from mailservice import Certificate, MailService, make_certificate

BASE_PATH = "/usr/local/bin:/usr/bin:/bin"
RUN_TIMEOUT_SECS = 120


@dataclass
class Outcome:
    stdout: str
    stderr: str
    status: int

    def json(self):
        return json.loads(self.stdout)


class Zuvek:
    def __init__(self, binary: str, root: Path, service: MailService):
        self.binary = binary
        self.service = service
        self.cwd = root / "work"
        self.home = root / "home"
        self.cwd.mkdir()
        self.home.mkdir()

    def env(self, extra: dict | None = None, server: bool = True) -> dict:
        env = {"PATH": BASE_PATH, "HOME": str(self.home), "LANG": "C.UTF-8"}
        if server:
            env["ZUVEK_SERVER"] = self.service.address
        for name, value in (extra or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def https_env(self) -> dict:
        return {"HTTPS_PROXY": self.service.proxy_url, "CURL_CA_BUNDLE": str(self.service.certificate.cert)}

    def run(self, *args: str, stdin: bytes = b"", env: dict | None = None, server: bool = True,
            cwd: Path | None = None, timeout: float = RUN_TIMEOUT_SECS) -> Outcome:
        done = subprocess.run([self.binary, *args], input=stdin, capture_output=True, timeout=timeout,
                              cwd=cwd or self.cwd, env=self.env(env, server))
        return Outcome(done.stdout.decode(), done.stderr.decode(), done.returncode)


@pytest.fixture(scope="session")
def certificate(tmp_path_factory) -> Certificate:
    return make_certificate(tmp_path_factory.mktemp("trusted"))


@pytest.fixture(scope="session")
def untrusted_certificate(tmp_path_factory) -> Certificate:
    return make_certificate(tmp_path_factory.mktemp("untrusted"))


@pytest.fixture
def mail_service(certificate):
    with MailService(certificate) as service:
        yield service


@pytest.fixture
def zuvek(tmp_path, mail_service) -> Zuvek:
    binary = os.environ.get("ZUVEK_BIN")
    if not binary:
        pytest.skip("ZUVEK_BIN is not set")
    return Zuvek(binary, tmp_path, mail_service)
