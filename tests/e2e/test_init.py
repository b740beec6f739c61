"""Registration: init, the proof of work, pending tickets and their claim."""
import stat
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from account_identity import (READY_KEYS, compact, config_path, error_line, keys_of, pending_identity,  # noqa: E402
                              read_identity, read_pairs, ready_identity, write_identity)
from mailservice import Reply  # noqa: E402


def ready_line(zuvek, identity):
    return compact({"config": str(config_path(zuvek)), "email": identity["email"], "key_id": identity["key_id"],
                    "status": "ready"}) + "\n"


def test_init_proves_work_registers_and_stores_the_identity(zuvek, mail_service):
    done = zuvek.run("init", "--prefix", "bot")
    path = config_path(zuvek)
    identity = read_identity(path)
    assert (done.status, done.stderr) == (0, "")
    assert done.stdout == ready_line(zuvek, identity)
    assert [key for key, _ in read_pairs(path)] == READY_KEYS
    assert not path.read_text().endswith("\n")
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    assert stat.S_IMODE(path.parent.stat().st_mode) == 0o700
    assert {k: identity[k] for k in ("pubkey_hex", "ed25519_pubkey_hex", "key_id")} == keys_of(identity["privkey_hex"])

    box = mail_service.mailboxes[identity["id"]]
    assert (identity["prefix"], identity["email"], identity["token"]) == ("bot", box.email, box.token)
    assert box.pubkey == identity["pubkey_hex"]
    assert identity["ticket"] is None
    assert identity["allow_list"] == ["@mail.zuvek.example"]
    challenge, register = mail_service.api_requests()
    assert challenge.path == "/v1/register/challenge"
    assert challenge.query == {"pubkey": [identity["pubkey_hex"]]}
    body = register.json()
    assert list(body) == ["pow_challenge", "pow_nonce", "prefix", "pubkey"]
    assert register.header("Authorization") is None


def test_init_without_challenge_endpoint_proves_locally(zuvek, mail_service):
    mail_service.challenge_mode = "local"
    done = zuvek.run("init")
    assert done.status == 0, done.stderr
    body = mail_service.requests_to("POST /v1/register")[0].json()
    assert list(body) == ["pow_nonce", "pow_ts", "prefix", "pubkey"]
    assert body["prefix"] == "agent"
    assert abs(body["pow_ts"] - time.time() * 1000) < 120000


def test_pending_registration_without_waiting_then_claimed_later(zuvek, mail_service):
    mail_service.register_pending = True
    done = zuvek.run("init", "--no-wait")
    path = config_path(zuvek)
    identity = read_identity(path)
    assert done.status == 0, done.stderr
    assert done.json() == {"config": str(path), "ready_in_secs": 0, "status": "pending", "ticket": identity["ticket"]}
    assert identity["reg_auth_mode"] == "anonymous"
    assert identity["id"] is None

    again = zuvek.run("init")
    assert again.status == 0, again.stderr
    ready = read_identity(path)
    assert again.stdout == ready_line(zuvek, ready)
    assert ready["privkey_hex"] == identity["privkey_hex"]
    assert ready["ticket"] is None and "reg_auth_mode" not in ready
    assert len(mail_service.requests_to("POST /v1/register")) == 1


def test_waiting_claims_again_after_the_pause(zuvek, mail_service):
    mail_service.register_pending = True
    mail_service.claim_rounds = 1
    started = time.monotonic()
    done = zuvek.run("init")
    assert done.status == 0, done.stderr
    assert time.monotonic() - started >= 2.0  # one second before each claim
    assert len(mail_service.requests_to("GET /v1/register/{ticket}")) == 2
    assert read_identity(config_path(zuvek))["token"] is not None


def test_lost_ticket_of_anonymous_identity_registers_the_same_keys_again(zuvek, mail_service):
    record = pending_identity(ticket="tkt_lost")
    write_identity(config_path(zuvek), record)
    done = zuvek.run("init")
    assert done.status == 0, done.stderr
    identity = read_identity(config_path(zuvek))
    assert identity["privkey_hex"] == record["privkey_hex"]
    assert mail_service.mailboxes[identity["id"]].pubkey == record["pubkey_hex"]
    # A mailbox made by the second registration is kept, token and all.
    assert identity["token"] == mail_service.mailboxes[identity["id"]].token
    assert identity["ticket"] is None and "reg_auth_mode" not in identity
    assert done.stdout == ready_line(zuvek, identity)


def test_lost_ticket_answered_202_stores_the_new_ticket(zuvek, mail_service):
    mail_service.register_pending = True
    write_identity(config_path(zuvek), pending_identity(ticket="tkt_lost"))
    done = zuvek.run("init", "--no-wait")
    identity = read_identity(config_path(zuvek))
    assert done.status == 0, done.stderr
    assert identity["ticket"] in mail_service.tickets
    assert done.json() == {"config": str(config_path(zuvek)), "status": "pending", "ticket": identity["ticket"]}


# A server answers a ticket claimed once already as unknown, or refuses it.
@pytest.mark.parametrize("refusal", [Reply(404, {"error": "unknown ticket"}), Reply(403, {"error": "claimed"})])
def test_ticket_claimed_meanwhile_by_another_process_is_kept(zuvek, mail_service, refusal):
    path = config_path(zuvek)
    record = pending_identity(ticket="tkt_shared")
    write_identity(path, record)
    box = mail_service.add_mailbox("agent", pubkey=record["pubkey_hex"])
    other = dict(record, ticket=None, id=box.id, email=box.email, token=box.token,
                 allow_list=["@mail.zuvek.example"])
    other.pop("reg_auth_mode")

    def claimed_elsewhere(service, request, params):
        write_identity(path, other)  # the other process saved its result first
        return refusal

    mail_service.add_route("GET", "/v1/register/{ticket}", claimed_elsewhere)
    done = zuvek.run("init")
    assert done.status == 0, done.stderr
    assert read_identity(path) == other
    assert done.stdout == ready_line(zuvek, other)
    assert mail_service.requests_to("POST /v1/register") == []


def test_lost_ticket_of_api_key_identity_refuses_to_downgrade(zuvek, mail_service):
    path = config_path(zuvek)
    write_identity(path, pending_identity(mode="api_key", ticket="tkt_lost"))
    done = zuvek.run("allow")
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == error_line(
        "pending registration ticket expired or lost across server restart (auth mode is api_key or unknown); "
        "re-run `zuvek init` with `--api-key-file <path>` or `ZUVEK_API_KEY`, or pass `--force` to start a new "
        "registration (refusing automatic downgrade to anonymous registration)")
    identity = read_identity(path)
    assert identity["ticket"] is None and identity["reg_auth_mode"] == "api_key"
    assert mail_service.requests_to("POST /v1/register") == []

    again = zuvek.run("init")
    assert again.stderr == error_line(
        "pending API-key or unknown-mode registration requires `--api-key-file <path>` or `ZUVEK_API_KEY` to "
        "retry, or pass `--force` to start a new registration (refusing automatic downgrade to anonymous "
        "registration)")
    before = path.read_bytes()
    assert zuvek.run("init", "--role", "x").status == 1
    assert path.read_bytes() == before


def test_rejected_ticket_is_dropped(zuvek, mail_service):
    path = config_path(zuvek)
    write_identity(path, pending_identity(ticket="tkt_x"))
    mail_service.push("GET /v1/register/{ticket}", Reply(403, "nope"))
    done = zuvek.run("init")
    assert done.stderr == error_line("claim ticket rejected (403): nope")
    assert read_identity(path)["ticket"] is None


def test_account_key_registers_into_the_team_and_sends_the_role(zuvek, mail_service):
    key = mail_service.add_account("core")
    done = zuvek.run("init", "--api-key-stdin", "--role", " reviewer ", "--host-label", "lab1",
                     stdin=key.encode())
    assert done.status == 0, done.stderr
    register = mail_service.requests_to("POST /v1/register")[0]
    assert register.header("Authorization") == "ApiKey " + key
    identity = read_identity(config_path(zuvek))
    assert identity["allow_list"] == ["@mail.zuvek.example", "@team"]
    assert "pending_team_card" not in identity and "pending_team_role" not in identity
    card = mail_service.requests_to("PUT /v1/team/{id}")[0].json()
    assert card["role"] == "reviewer" and card["host_tag"] == "lab1"
    assert list(card) == ["role", "os_arch", "runtime", "host_tag", "set_attrs"]
    assert card["set_attrs"] == {"ver": "0.10.5-beta"}
    assert (zuvek.cwd / ".zuvek" / "host_label").read_text() == "lab1\n"
    assert mail_service.mailboxes[identity["id"]].card["role"] == "reviewer"


@pytest.mark.parametrize("args", [["--role", ""], ["--team-only"], ["--set", "a=b"], ["--host-label", "lab1"]])
def test_team_options_without_account_key_are_refused(zuvek, mail_service, args):
    done = zuvek.run("init", *args)
    assert done.stderr == error_line(
        "`--team-only`, `--role`, `--host-label`, and `--set` require an Account API Key (`--api-key-file "
        "<path>`, `--api-key-stdin`, `ZUVEK_API_KEY`, or `zuvek auth login`)")
    assert mail_service.api_requests() == []
    assert not config_path(zuvek).exists()


def test_register_failure_keeps_the_body_as_received(zuvek, mail_service):
    mail_service.push("POST /v1/register", Reply(500, "oops"))
    done = zuvek.run("init")
    assert done.stderr == error_line("register failed (500): oops")
    assert not config_path(zuvek).exists()


def test_pro_key_needs_no_proof(zuvek, mail_service):
    mail_service.pro_keys.add("pro-1")
    done = zuvek.run("init", env={"ZUVEK_PRO_KEY": "  pro-1 "})
    assert done.status == 0, done.stderr
    register = mail_service.api_requests()[0]
    assert register.path == "/v1/register"
    assert register.header("Authorization") == "Bearer pro-1"
    assert register.json()["pow_nonce"] == 0 and register.json()["pow_ts"] == 0


def test_ready_identity_reports_itself_without_requests(zuvek, mail_service):
    assert zuvek.run("init").status == 0
    count = len(mail_service.requests)
    done = zuvek.run("init")
    assert done.stdout == ready_line(zuvek, read_identity(config_path(zuvek)))
    assert len(mail_service.requests) == count


def test_init_through_https_and_real_curl(zuvek, mail_service):
    done = zuvek.run("init", server=False, env=zuvek.https_env())
    assert done.status == 0, done.stderr
    identity = read_identity(config_path(zuvek))
    register = mail_service.requests_to("POST /v1/register")[0]
    assert register.tls and register.proxied
    assert identity["email"] == mail_service.mailboxes[identity["id"]].email
    assert identity["allow_list"] == ["@mail.zuvek.example"]


def test_status_claims_a_pending_ticket_once_without_waiting(zuvek, mail_service):
    path = config_path(zuvek)
    record = pending_identity(ticket="tkt_status")
    box = mail_service.add_mailbox("agent", pubkey=record["pubkey_hex"])
    mail_service.tickets["tkt_status"] = [box.id, 0]
    write_identity(path, record)
    before = path.read_bytes()
    mail_service.push("GET /v1/register/{ticket}", Reply(202, "not json"))
    first = zuvek.run("status")
    assert first.status == 0, first.stderr
    assert len(mail_service.api_requests()) == 1
    assert path.read_bytes() == before

    second = zuvek.run("status")
    assert second.status == 0, second.stderr
    identity = read_identity(path)
    assert (identity["id"], identity["email"]) == (box.id, box.email)
    assert identity["privkey_hex"] == record["privkey_hex"]


def test_ticket_answered_202_then_404_registers_the_same_keys_again(zuvek, mail_service):
    mail_service.register_pending = True
    pending = {"status": "pending", "ticket": "tkt_first", "ready_in_secs": 0, "message": "queued"}
    mail_service.push("GET /v1/register/{ticket}", Reply(202, pending), Reply(404, {"error": "unknown ticket"}))
    done = zuvek.run("init")
    assert done.status == 0, done.stderr
    identity = read_identity(config_path(zuvek))
    registrations = mail_service.requests_to("POST /v1/register")
    assert len(registrations) == 2
    assert registrations[0].json()["pubkey"] == registrations[1].json()["pubkey"] == identity["pubkey_hex"]
    assert mail_service.mailboxes[identity["id"]].token == identity["token"]
    assert done.stdout == ready_line(zuvek, identity)


def test_pending_ticket_still_pending_without_waiting(zuvek, mail_service):
    mail_service.register_pending = True
    mail_service.claim_rounds = 5
    assert zuvek.run("init", "--no-wait").status == 0
    done = zuvek.run("init", "--no-wait")
    identity = read_identity(config_path(zuvek))
    assert done.json() == {"config": str(config_path(zuvek)), "status": "pending", "ticket": identity["ticket"]}
    assert len(mail_service.requests_to("POST /v1/register")) == 1


def test_ticket_renewed_meanwhile_by_another_process_is_claimed(zuvek, mail_service):
    path = config_path(zuvek)
    record = pending_identity(ticket="tkt_old")
    write_identity(path, record)
    box = mail_service.add_mailbox("agent", pubkey=record["pubkey_hex"])
    mail_service.tickets["tkt_new"] = [box.id, 0]

    def registered_again_elsewhere(service, request, params):
        if params["ticket"] == "tkt_old":
            write_identity(path, dict(record, ticket="tkt_new"))
            return Reply(404, {"error": "unknown ticket"})
        service.tickets.pop(params["ticket"])
        return Reply(201, service.ready_body(box))

    mail_service.add_route("GET", "/v1/register/{ticket}", registered_again_elsewhere)
    done = zuvek.run("init")
    assert done.status == 0, done.stderr
    assert [r.path for r in mail_service.api_requests()] == ["/v1/register/tkt_old", "/v1/register/tkt_new"]
    identity = read_identity(path)
    assert (identity["id"], identity["token"]) == (box.id, box.token)


@pytest.mark.parametrize("refusal", [Reply(404, {"error": "unknown ticket"}), Reply(403, {"error": "claimed"})])
def test_identity_replaced_meanwhile_by_other_keys_is_not_overwritten(zuvek, mail_service, refusal):
    path = config_path(zuvek)
    write_identity(path, pending_identity(ticket="tkt_old"))
    newer = pending_identity(ticket=None)

    def forced_elsewhere(service, request, params):
        write_identity(path, newer)
        return refusal

    mail_service.add_route("GET", "/v1/register/{ticket}", forced_elsewhere)
    done = zuvek.run("init")
    assert done.stderr == error_line(f"identity.json at '{path}' was replaced while its ticket was claimed; "
                                     "run the command again")
    assert read_identity(path) == newer
    assert mail_service.requests_to("POST /v1/register") == []


def test_anon_registers_without_either_key(zuvek, mail_service):
    key = mail_service.add_account("core")
    mail_service.pro_keys.add("pro-1")
    done = zuvek.run("init", "--anon", "--no-wait", env={"ZUVEK_API_KEY": key, "ZUVEK_PRO_KEY": "pro-1"})
    assert done.status == 0, done.stderr
    register = mail_service.requests_to("POST /v1/register")[0]
    assert register.header("Authorization") is None
    assert "pow_challenge" in register.json()
    refused = zuvek.run("init", "--anon", "--api-key-stdin", stdin=key.encode())
    assert refused.stderr == error_line("cannot combine --anon with --api-key-file or --api-key-stdin")
    conflict = zuvek.run("init", "--pro-key", "", env={"ZUVEK_API_KEY": key})
    assert conflict.stderr == error_line(
        "cannot combine --pro-key with --api-key-file, --api-key-stdin, or ZUVEK_API_KEY")


def test_ready_reply_without_limits_changes_nothing(zuvek, mail_service):
    path = config_path(zuvek)
    write_identity(path, pending_identity(ticket="tkt_x"))
    before = path.read_bytes()
    mail_service.push("GET /v1/register/{ticket}", Reply(201, {"status": "ready", "id": 5, "email": "a@b", "token": "t",
                                                               "tier": "free"}))
    done = zuvek.run("init")
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr.startswith('Error: Error("missing field `limits`"')
    assert path.read_bytes() == before


@pytest.mark.parametrize("answer", ["ready", "pending"])
def test_identity_written_meanwhile_by_another_init_is_kept(zuvek, mail_service, answer):
    path = config_path(zuvek)
    other = ready_identity(mail_service)

    def registered_elsewhere_first(service, request, params):
        write_identity(path, other)  # a second init in the same directory saved its result first
        if answer == "ready":
            return Reply(201, service.ready_body(service.add_mailbox("agent")))
        return Reply(202, {"status": "pending", "ticket": "tkt_late", "ready_in_secs": 0, "message": "queued"})

    mail_service.add_route("POST", "/v1/register", registered_elsewhere_first)
    done = zuvek.run("init", "--no-wait")
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == error_line(f"identity.json at '{path}' was created by another process meanwhile; "
                                     "run the command again")
    assert read_identity(path) == other
    # No temporary file is left; the registration lock's file stays and blocks nobody.
    assert sorted(p.name for p in path.parent.iterdir()) == ["identity.json", "identity.lock"]


def init_on_road(zuvek, mail_service, road, prefix):
    """Runs the init whose ready reply comes on `road`: the registration's own 201, the claim's, or
    that of a registration sent again for a lost ticket."""
    args = ["init", "--prefix", prefix]
    if road == "claim":
        mail_service.register_pending = True
    if road == "register-again":
        write_identity(config_path(zuvek), pending_identity(prefix, ticket="tkt_lost"))
        args = ["init"]
    return zuvek.run(*args)


def assert_nothing_kept_and_a_fresh_init_works(zuvek, mail_service, road, *secrets):
    path = config_path(zuvek)
    if road == "register":
        assert not path.exists()
    else:
        identity = read_identity(path)
        assert (identity["id"], identity["email"], identity["token"]) == (None, None, None)
        assert not any(secret in path.read_text() for secret in secrets)
    # A fresh registration with a usable prefix is the way out.
    mail_service.ready_fields = {}
    mail_service.register_pending = False
    again = zuvek.run("init", "--force", "--prefix", "good")
    assert again.status == 0, again.stderr
    assert zuvek.run("status").status == 0


# The service builds the address from the prefix as given; one that the identity reader refuses
# must never be kept as a ready identity.
@pytest.mark.parametrize("road", ["register", "claim", "register-again"])
@pytest.mark.parametrize("prefix", ["bad name!", "a..b", "p" * 70])
def test_ready_reply_with_an_unusable_address_is_not_kept(zuvek, mail_service, road, prefix):
    done = init_on_road(zuvek, mail_service, road, prefix)
    (box,) = mail_service.mailboxes.values()
    assert mail_service.requests_to("POST /v1/register")[-1].json()["prefix"] == prefix
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == error_line(f"server returned invalid mailbox address '{box.email}' for prefix '{prefix}'; "
                                     "run `zuvek init --force` with another --prefix")
    assert_nothing_kept_and_a_fresh_init_works(zuvek, mail_service, road, box.token)


# Nor one that the identity reader or the request check would refuse later: an address valid only
# once its brackets are dropped (the domain would keep the '>'), a mailbox id 0, a blank token or
# one with a control character.
UNUSABLE_READY = [
    ("bracketed address", {"email": "<alice-t1@mail.zuvek.example>"},
     "invalid mailbox address '<alice-t1@mail.zuvek.example>'"),
    ("id 0", {"id": 0}, "an unusable mailbox id"),
    ("empty token", {"token": ""}, "an unusable token"),
    ("blank token", {"token": " \t\u3000"}, "an unusable token"),
    ("token with U+0001", {"token": "tok-9f3\u0001a"}, "an unusable token"),
    ("token with a line feed", {"token": "tok-9f3\na"}, "an unusable token"),
    ("token with DEL", {"token": "tok-9f3\x7fa"}, "an unusable token"),
]


@pytest.mark.parametrize("road", ["register", "claim", "register-again"])
@pytest.mark.parametrize("fields,refused", [u[1:] for u in UNUSABLE_READY], ids=[u[0] for u in UNUSABLE_READY])
def test_ready_reply_that_a_later_command_refuses_is_not_kept(zuvek, mail_service, road, fields, refused):
    mail_service.ready_fields = fields
    done = init_on_road(zuvek, mail_service, road, "alice-t1")
    (box,) = mail_service.mailboxes.values()
    assert (done.status, done.stdout) == (1, "")
    assert done.stderr == error_line(f"server returned {refused} for prefix 'alice-t1'; "
                                     "run `zuvek init --force` with another --prefix")
    assert_nothing_kept_and_a_fresh_init_works(zuvek, mail_service, road, box.token, "tok-9f3")
