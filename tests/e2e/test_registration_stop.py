"""A stop during the proof of work of a second registration: the run ends at once and sends none."""
import signal
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from account_identity import config_path, keys_of, pending_identity, read_identity, write_identity  # noqa: E402
from mailservice import Reply  # noqa: E402
from watch_support import run_until  # noqa: E402

# For this key, the first attempt that meets 30 bits for this challenge lies beyond 2^31
# attempts: many seconds of search even on a fast processor, so no run can finish it before
# the stop arrives.
SECRET = "5a" * 32
HARD_CHALLENGE = "ch1_" + "0" * 31 + "2"


def test_sigterm_during_the_search_of_a_second_registration_sends_none(zuvek, mail_service):
    record = dict(pending_identity(ticket="tkt_lost"), privkey_hex=SECRET, **keys_of(SECRET))
    write_identity(config_path(zuvek), record)

    def hard_challenge(service, request, params):
        service.challenges[HARD_CHALLENGE] = (record["pubkey_hex"], 30)
        return Reply(200, {"challenge": HARD_CHALLENGE, "pow_bits": 30, "issued_at_ms": 1,
                           "expires_at_ms": 2 ** 62})

    mail_service.add_route("GET", "/v1/register/challenge", hard_challenge)
    challenges = lambda: mail_service.requests_to("GET /v1/register/challenge")
    status, out, err, took = run_until(zuvek, challenges, "wait")
    assert (status, out, err) == (128 + signal.SIGTERM, "", "")
    assert took < 5
    assert len(challenges()) == 1
    assert mail_service.requests_to("POST /v1/register") == [] and mail_service.mailboxes == {}
    assert read_identity(config_path(zuvek)) == record
