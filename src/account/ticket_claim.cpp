#include "account/ticket_claim.h"

#include <algorithm>

#include "account/environment_card.h"
#include "account/register_pow.h"
#include "account/team_card_forms.h"
#include "base/address.h"
#include "base/text.h"
#include "client/reply_records.h"
#include "client/request_checks.h"
#include "platform/stop_signal.h"
#include "store/identity.h"
#include "store/paths.h"
#include "store/identity_lock.h"

namespace zuvek::account {
namespace {

constexpr std::string_view kLostTicket =
    "pending registration ticket expired or lost across server restart (auth mode is api_key or unknown); "
    "re-run `zuvek init` with `--api-key-file <path>` or `ZUVEK_API_KEY`, or pass `--force` to start a new "
    "registration (refusing automatic downgrade to anonymous registration)";

bool is_ready(const LocalIdentity& identity) { return identity.id && identity.token; }

bool same_keys(const LocalIdentity& a, const LocalIdentity& b) {
  return a.privkey_hex == b.privkey_hex && a.pubkey_hex == b.pubkey_hex;
}

// A run that handles stop signals ends the pause at once on one (stopped_error()).
Result<void> pause_for(std::uint64_t ready_in_secs) {
  platform::StopInterrupts interrupts;
  return platform::sleep_unless_stopped(claim_pause_secs(ready_in_secs) * 1000u);
}

std::string path_for(std::string_view pattern_head, std::uint64_t id, std::string_view tail = "") {
  return fmt::format("{}{}{}", pattern_head, id, tail);
}

// What the file says now, when another process may have finished the same registration.
enum class Meanwhile { Nothing, Ready, NewTicket, Replaced };

Meanwhile look_again(const std::string& config_path, const LocalIdentity& ours, LocalIdentity& now) {
  auto file = store::read_identity_file(config_path);
  auto* read = std::get_if<LocalIdentity>(&file);
  if (read == nullptr) return Meanwhile::Nothing;
  if (!same_keys(*read, ours)) return Meanwhile::Replaced;
  if (is_ready(*read)) {
    now = std::move(*read);
    return Meanwhile::Ready;
  }
  if (read->ticket && read->ticket != ours.ticket) {
    now = std::move(*read);
    return Meanwhile::NewTicket;
  }
  return Meanwhile::Nothing;
}

Result<LocalIdentity> finish_ready(const Server& server, const std::string& config_path, LocalIdentity identity) {
  if (has_pending_team_settings(identity)) ZUVEK_CHECK(apply_pending_team_settings(server, config_path, identity));
  return identity;
}

// What a lost ticket leads to: a finished claim, or a claim of the identity's (new) ticket.
struct Recovery {
  bool done = false;
  LocalIdentity identity;
  std::optional<std::uint64_t> pause_secs;  // the reply's ready_in_secs before the next claim
};

// What another process did to the file meanwhile, as the claim's outcome; nothing when the
// file still holds this claim's identity and ticket.
std::optional<Result<Recovery>> settled_meanwhile(const Server& server, const std::string& config_path,
                                                  const LocalIdentity& identity) {
  LocalIdentity now;
  switch (look_again(config_path, identity, now)) {
    case Meanwhile::Ready: {
      auto ready = finish_ready(server, config_path, std::move(now));
      if (!ready) return Result<Recovery>(std::move(ready).error());
      return Result<Recovery>(Recovery{true, std::move(*ready), std::nullopt});
    }
    case Meanwhile::NewTicket:
      return Result<Recovery>(Recovery{false, std::move(now), std::nullopt});
    case Meanwhile::Replaced:
      return Result<Recovery>(
          Error::msg("identity.json at '{}' was replaced while its ticket was claimed; run the command again",
                     store::display_path(config_path)));
    case Meanwhile::Nothing:
      break;
  }
  return std::nullopt;
}

// The server no longer knows the ticket. Another process may have claimed it, or registered the
// same keys again, meanwhile; the lock keeps two processes from both registering again.
Result<Recovery> recover_lost_ticket(const Server& server, const std::string& config_path,
                                     std::optional<std::string_view> credential, bool wait, LocalIdentity identity) {
  ZUVEK_TRY(platform::FileLock lock, store::acquire_registration_lock(config_path));
  if (auto settled = settled_meanwhile(server, config_path, identity)) return std::move(*settled);
  if (!credential && identity.reg_auth_mode != "anonymous") {
    identity.ticket.reset();
    if (!identity.reg_auth_mode) identity.reg_auth_mode = "unknown";
    (void)store::save_identity(config_path, identity);
    return Error(std::string(kLostTicket));
  }
  ZUVEK_TRY(std::string body, solve_register_pow(server, identity.prefix, identity.pubkey_hex, false));
  ZUVEK_TRY(HttpReply again, request(server, "POST", "/v1/register", credential, body));
  if (again.status == 201) {
    // The server has made the mailbox: its token must be kept, not thrown away.
    const auto kept = keep_ready_account(config_path, identity, again.body);
    again.body.wipe();  // it carries the new mailbox's token
    ZUVEK_CHECK(kept);
    ZUVEK_TRY(LocalIdentity ready, finish_ready(server, config_path, std::move(identity)));
    return Recovery{true, std::move(ready), std::nullopt};
  }
  if (again.status != 202) {
    identity.ticket.reset();
    (void)store::save_identity(config_path, identity);
    return Error::msg("ticket expired and re-register failed ({}): {}", again.status, again.body.view());
  }
  ZUVEK_TRY(auto pending, client::parse_ticket_response(again.body));
  identity.ticket = pending.ticket;
  ZUVEK_CHECK(store::save_identity(config_path, identity));
  if (!wait) return Recovery{true, std::move(identity), std::nullopt};
  return Recovery{false, std::move(identity), pending.ready_in_secs};
}

// The server refused the ticket. When another process has meanwhile claimed it (a server may
// refuse a second claim) or replaced the identity, this stale copy must not be saved over the
// file: that would drop a mailbox's token or a newer key pair.
Result<Recovery> drop_rejected_ticket(const Server& server, const std::string& config_path, LocalIdentity identity,
                                      const HttpReply& reply) {
  if (auto settled = settled_meanwhile(server, config_path, identity)) return std::move(*settled);
  identity.ticket.reset();
  (void)store::save_identity(config_path, identity);
  return Error::msg("claim ticket rejected ({}): {}", reply.status, reply.body.view());
}

// What of a ready reply the identity reader or the request check would refuse, as the middle
// of the refusal; nothing when all of it serves.
std::optional<std::string> unusable_ready_field(const client::AccountReadyResponse& ready) {
  if (!is_valid_email(trim_and_lowercase(ready.email)))
    return fmt::format("invalid mailbox address '{}'", ready.email);
  if (ready.id == 0) return std::string("an unusable mailbox id");
  const std::string_view token = ready.token.view();
  if (trim_whitespace(token).empty() || client::has_request_control(token)) return std::string("an unusable token");
  return std::nullopt;
}

}  // namespace

std::uint32_t claim_pause_secs(std::uint64_t ready_in_secs) {
  if (ready_in_secs == 0) return 1;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ready_in_secs, 15));
}

bool has_pending_team_settings(const LocalIdentity& identity) {
  return identity.pending_team_only.value_or(false) || identity.pending_team_role || identity.pending_team_card;
}

Result<void> keep_ready_account(const std::string& config_path, LocalIdentity& identity, std::string_view reply_body) {
  ZUVEK_TRY(auto ready, client::parse_account_ready_response(reply_body));
  // The service builds the address from the prefix unchecked; a ready identity that every later
  // command refuses would be a mailbox that cannot be used nor registered again. The address is
  // saved as given, so it must be valid without the brackets that the identity reader drops.
  if (const auto refused = unusable_ready_field(ready)) {
    ready.token.wipe();
    return Error::msg("server returned {} for prefix '{}'; run `zuvek init --force` with another --prefix", *refused,
                      identity.prefix);
  }
  store::apply_default_allow_list(identity, ready.email);
  identity.id = ready.id;
  identity.email = ready.email;
  identity.token = std::move(ready.token);
  identity.ticket.reset();
  identity.reg_auth_mode.reset();
  return store::save_identity(config_path, identity);
}

Result<LocalIdentity> claim_registration_ticket(const Server& server, const std::string& config_path,
                                                std::optional<std::string_view> credential, bool wait) {
  ZUVEK_TRY(LocalIdentity identity, store::load_identity(config_path));
  if (is_ready(identity)) return finish_ready(server, config_path, std::move(identity));
  if (!identity.ticket) return identity;

  for (;;) {
    ZUVEK_TRY(HttpReply reply, request(server, "GET", "/v1/register/" + client::encode_path_segment(*identity.ticket), std::nullopt, std::nullopt));
    if (reply.status == 202) {
      if (!wait) return identity;
      ZUVEK_TRY(auto pending, client::parse_ticket_response(reply.body));
      ZUVEK_CHECK(pause_for(pending.ready_in_secs));
      continue;
    }
    if (reply.status == 201) {
      const auto kept = keep_ready_account(config_path, identity, reply.body);
      reply.body.wipe();  // it carries the mailbox's token
      ZUVEK_CHECK(kept);
      return finish_ready(server, config_path, std::move(identity));
    }
    if (reply.status != 401 && reply.status != 403 && reply.status != 404) {
      return Error::msg("claim ticket failed ({}): {}", reply.status, reply.body.view());
    }
    ZUVEK_TRY(Recovery next, reply.status == 404
                                 ? recover_lost_ticket(server, config_path, credential, wait, std::move(identity))
                                 : drop_rejected_ticket(server, config_path, std::move(identity), reply));
    if (next.done) return std::move(next.identity);
    identity = std::move(next.identity);
    if (next.pause_secs) ZUVEK_CHECK(pause_for(*next.pause_secs));
  }
}

Result<void> apply_pending_team_settings(const Server& server, const std::string& config_path,
                                         LocalIdentity& identity) {
  if (!identity.token || !identity.id) return ok();
  const std::string_view token = identity.token->view();
  if (identity.pending_team_only.value_or(false)) {
    ZUVEK_TRY(HttpReply reply, request(server, "PUT", path_for("/v1/whitelist/", *identity.id), token,
                                       std::string_view(R"({"entries":["@team"]})")));
    if (reply.status != 200) {
      return Error::msg("failed to apply --team-only whitelist ({}): {}", reply.status, reply.body.view());
    }
    identity.allow_list = std::vector<std::string>{"@team"};
    identity.pending_team_only.reset();
    ZUVEK_CHECK(store::save_identity(config_path, identity));
  }
  TeamCardPatch card = identity.pending_team_card.value_or(TeamCardPatch{});
  if (!card.role && identity.pending_team_role) card.role = identity.pending_team_role;
  if (card_patch_is_empty(card)) {
    if (!identity.pending_team_card) return ok();
    identity.pending_team_card.reset();
    return store::save_identity(config_path, identity);
  }
  const std::string body = serialize_team_card_patch(card);
  ZUVEK_TRY(HttpReply reply, request(server, "PUT", path_for("/v1/team/", *identity.id), token, body));
  if (reply.status != 200) return Error::msg("failed to update team card ({}): {}", reply.status, reply.body.view());
  identity.pending_team_role.reset();
  identity.pending_team_card.reset();
  return store::save_identity(config_path, identity);
}

}  // namespace zuvek::account
