"""The registration lock: a killed registration blocks nothing, and two at once register once."""
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from account_identity import config_path, pending_identity, read_identity, write_identity  # noqa: E402
import mailservice  # noqa: E402


def slow_challenges(service, delay):
    def slow(svc, request, params):
        answer = mailservice._challenge(svc, request, params)
        answer.delay = delay
        return answer
    service.add_route("GET", "/v1/register/challenge", slow)


def start(zuvek, *args):
    return subprocess.Popen([zuvek.binary, *args], cwd=zuvek.cwd, env=zuvek.env(), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def wait_for(check, limit=5.0):
    end = time.monotonic() + limit
    while not check():
        assert time.monotonic() < end, "timed out"
        time.sleep(0.01)


def test_registration_killed_midway_blocks_nothing(zuvek, mail_service):
    # A lost ticket sends the claim down the road that registers the same keys again.
    path = config_path(zuvek)
    write_identity(path, pending_identity(ticket="tkt_lost"))
    slow_challenges(mail_service, 3.0)
    killed = start(zuvek, "init")
    wait_for(lambda: mail_service.requests_to("GET /v1/register/challenge"))
    killed.send_signal(signal.SIGKILL)
    killed.wait()

    mail_service._routes.pop(0)
    done = zuvek.run("init")
    assert done.status == 0, done.stderr
    identity = read_identity(path)
    assert mail_service.mailboxes[identity["id"]].pubkey == identity["pubkey_hex"]


def test_two_inits_at_once_register_one_mailbox(zuvek, mail_service):
    slow_challenges(mail_service, 0.5)
    runs = [start(zuvek, "init") for _ in range(2)]
    outcomes = [run.communicate(timeout=30) for run in runs]
    assert [run.returncode for run in runs] == [0, 0], outcomes
    assert len(mail_service.mailboxes) == 1
    assert len(mail_service.requests_to("POST /v1/register")) == 1
    identity = read_identity(config_path(zuvek))
    (box,) = mail_service.mailboxes.values()
    assert (box.pubkey, box.token) == (identity["pubkey_hex"], identity["token"])
    assert outcomes[0][0] == outcomes[1][0]
