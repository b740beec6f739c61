#include "account/registration.h"

#include <optional>
#include <variant>

#include "account/api_key.h"
#include "account/card_rules.h"
#include "account/environment_card.h"
#include "account/host_label.h"
#include "account/identity_draft.h"
#include "account/notices.h"
#include "account/register_pow.h"
#include "account/team_join.h"
#include "account/ticket_claim.h"
#include "client/reply_records.h"
#include "json/value.h"
#include "json/writer.h"
#include "platform/sleep.h"
#include "store/identity.h"
#include "store/paths.h"
#include "store/identity_lock.h"

namespace zuvek::account {
namespace {

constexpr std::string_view kTeamNeedsKey =
    "`--team-only`, `--role`, `--host-label`, and `--set` require an Account API Key (`--api-key-file <path>`, "
    "`--api-key-stdin`, `ZUVEK_API_KEY`, or `zuvek auth login`)";
constexpr std::string_view kNoDowngrade =
    "pending API-key or unknown-mode registration requires `--api-key-file <path>` or `ZUVEK_API_KEY` to retry, "
    "or pass `--force` to start a new registration (refusing automatic downgrade to anonymous registration)";

bool is_ready(const LocalIdentity& identity) { return identity.id && identity.token; }

Result<void> print_object(json::Object object) { return print_line(json::to_compact(json::Value(std::move(object)))); }

Result<void> print_ready(const std::string& config_path, const std::optional<std::string>& email,
                         const std::optional<std::string>& key_id) {
  return print_object({{"config", store::display_path(config_path)},
                       {"email", email.value_or("")},
                       {"key_id", key_id.value_or("")},
                       {"status", "ready"}});
}

// The credential of this run; it lives only as long as the routine needs it.
std::optional<SecretString> registration_credential(const RegisterRequest& args) {
  if (args.pro_key) {
    SecretString text("Bearer ");
    text += args.pro_key->view();
    return text;
  }
  if (args.api_key) {
    SecretString text("ApiKey ");
    text += args.api_key->view();
    return text;
  }
  return std::nullopt;
}

std::optional<std::string_view> view_of(const std::optional<SecretString>& text) {
  if (!text) return std::nullopt;
  return text->view();
}

struct Chosen {
  LocalIdentity identity;
  bool registered = false;
  bool file_was_missing = false;
};

// A new identity is written only where none has appeared meanwhile: a file put there by a
// process that took no registration lock would otherwise be overwritten, and with it the keys
// of a mailbox already reported ready.
Result<void> check_still_missing(const std::string& config_path, bool was_missing) {
  if (!was_missing) return ok();
  auto file = store::read_identity_file(config_path);
  const auto* failed = std::get_if<store::IdentityReadError>(&file);
  if (failed == nullptr || failed->kind != store::IdentityReadError::Kind::NotFound) {
    return Error::msg("identity.json at '{}' was created by another process meanwhile; run the command again",
                      store::display_path(config_path));
  }
  return ok();
}

Result<Chosen> choose_identity(const RegisterRequest& args, bool has_credential, const std::string& config_path) {
  const auto draft = [&]() -> Result<Chosen> {
    ZUVEK_TRY(LocalIdentity fresh, new_identity_draft(args.api_key != nullptr, args.pro_key != nullptr,
                                                      args.prefix));
    return Chosen{std::move(fresh), false};
  };
  if (args.force) return draft();
  auto file = store::read_identity_file(config_path);
  if (const auto* failed = std::get_if<store::IdentityReadError>(&file)) {
    if (failed->kind == store::IdentityReadError::Kind::NotFound) {
      ZUVEK_TRY(Chosen fresh, draft());
      fresh.file_was_missing = true;
      return fresh;
    }
    return Error(failed->text);
  }
  ZUVEK_TRY(LocalIdentity loaded, store::load_identity(config_path));
  if (is_ready(loaded)) return Chosen{std::move(loaded), true};
  const bool reuse = !has_credential || (args.api_key && loaded.reg_auth_mode == "api_key");
  if (!reuse) return draft();
  return Chosen{std::move(loaded), false};
}

Result<void> claim_and_report(const Server& server, const std::string& config_path,
                              std::optional<SecretString>& credential, bool wait) {
  auto claimed = claim_registration_ticket(server, config_path, view_of(credential), wait);
  credential.reset();
  if (!claimed) return std::move(claimed).error();
  if (claimed->id && claimed->email) return print_ready(config_path, claimed->email, claimed->key_id);
  if (claimed->ticket) {
    return print_object(
        {{"config", store::display_path(config_path)}, {"status", "pending"}, {"ticket", *claimed->ticket}});
  }
  return ok();
}

Result<void> report_registered(const RegisterRequest& args, const Server& server, const std::string& config_path,
                               LocalIdentity identity, const TeamCardPatch& card, bool card_empty) {
  if (args.api_key) {
    ZUVEK_TRY(json::Value joined,
              join_team(server, config_path, identity, args.api_key->view(), card, args.team_only));
    return print_line(json::to_compact(joined));
  }
  if (args.team_only || !card_empty) {
    if (args.team_only) identity.pending_team_only = true;
    if (!card_empty) {
      identity.pending_team_card = card;
      identity.pending_team_role.reset();
    }
    ZUVEK_CHECK(store::save_identity(config_path, identity));
    ZUVEK_CHECK(apply_pending_team_settings(server, config_path, identity));
  }
  return print_ready(config_path, identity.email, identity.key_id);
}

}  // namespace

Result<void> register_account(const RegisterRequest& args, const Server& server, const std::string& config_path) {
  TeamCardPatch card = args.card.value_or(TeamCardPatch{});
  if (args.role) {
    ZUVEK_TRY(std::string role, validate_team_role(*args.role));
    card.role = std::move(role);
  }
  const bool card_empty = card_patch_is_empty(card);
  const bool team_requested = args.team_only || !card_empty;

  std::optional<SecretString> credential = registration_credential(args);
  // Held from before the identity is chosen (so the file is read under it) until a registered
  // identity is saved: of two runs on one identity, only one registers.
  ZUVEK_TRY(platform::FileLock held, store::acquire_registration_lock(config_path));
  std::optional<platform::FileLock> lock(std::move(held));
  ZUVEK_TRY(Chosen chosen, choose_identity(args, credential.has_value(), config_path));
  LocalIdentity identity = std::move(chosen.identity);
  const bool file_was_missing = chosen.file_was_missing;
  if (chosen.registered) {
    lock.reset();
    credential.reset();
    return report_registered(args, server, config_path, std::move(identity), card, card_empty);
  }

  if (args.api_key) identity.reg_auth_mode = "api_key";
  if (team_requested) {
    if (!args.api_key && identity.reg_auth_mode != "api_key") return Error(std::string(kTeamNeedsKey));
    if (args.team_only) identity.pending_team_only = true;
  }
  if (!card_empty) {
    identity.pending_team_card = card;
    identity.pending_team_role.reset();
  }
  if (identity.ticket) {
    // The claim reads the file afresh, so this run's team settings are written first; it takes
    // the lock itself when it must register again.
    if (team_requested) ZUVEK_CHECK(store::save_identity(config_path, identity));
    lock.reset();
    return claim_and_report(server, config_path, credential, args.wait);
  }
  if (!credential && identity.reg_auth_mode != "anonymous") return Error(std::string(kNoDowngrade));

  ZUVEK_TRY(std::string body,
            solve_register_pow(server, identity.prefix, identity.pubkey_hex, args.pro_key != nullptr));
  ZUVEK_TRY(HttpReply reply, request(server, "POST", "/v1/register", view_of(credential), body));
  if (reply.status == 202) {
    ZUVEK_TRY(auto pending, client::parse_ticket_response(reply.body));
    identity.ticket = pending.ticket;
    ZUVEK_CHECK(check_still_missing(config_path, file_was_missing));
    ZUVEK_CHECK(store::save_identity(config_path, identity));
    lock.reset();
    if (args.wait) {
      platform::sleep_milliseconds(claim_pause_secs(pending.ready_in_secs) * 1000u);
      return claim_and_report(server, config_path, credential, true);
    }
    credential.reset();
    return print_object({{"config", store::display_path(config_path)},
                         {"ready_in_secs", pending.ready_in_secs},
                         {"status", "pending"},
                         {"ticket", pending.ticket}});
  }
  credential.reset();
  if (reply.status != 201) return Error::msg("register failed ({}): {}", reply.status, reply.body.view());
  if (auto missing = check_still_missing(config_path, file_was_missing); !missing) {
    reply.body.wipe();  // it carries the mailbox's token
    return missing;
  }
  const auto kept = keep_ready_account(config_path, identity, reply.body);
  reply.body.wipe();  // it carries the mailbox's token
  lock.reset();
  ZUVEK_CHECK(kept);
  ZUVEK_CHECK(apply_pending_team_settings(server, config_path, identity));
  return print_ready(config_path, identity.email, identity.key_id);
}

Result<void> run_init_command(ArgWords words, const Server& server, const std::string& config_path) {
  RegisterRequest args;
  args.prefix = prefix_or_default(find_option_value(words, "--prefix"));
  args.wait = !has_flag(words, "--no-wait");
  args.force = has_flag(words, "--force");
  args.team_only = has_flag(words, "--team-only");
  const bool no_env = has_flag(words, "--no-env");
  args.role = find_option_value(words, "--role");
  const auto host_label = find_option_value(words, "--host-label");

  ZUVEK_TRY(RegistrationCredentials credentials, resolve_registration_credentials(words));
  CardRequest card_request;
  card_request.role = args.role;
  card_request.include_environment = credentials.api_key.has_value();
  card_request.no_env = no_env;
  card_request.host_label = host_label;
  card_request.set_items = find_option_values(words, "--set");
  card_request.saved_host_label = load_saved_host_label(config_path);
  card_request.env_host_label = read_host_label_env();
  ZUVEK_TRY(TeamCardPatch card, build_environment_card(card_request, process_card_environment()));
  if (!card_patch_is_empty(card)) args.card = std::move(card);

  args.pro_key = credentials.pro_key ? &*credentials.pro_key : nullptr;
  args.api_key = credentials.api_key ? &*credentials.api_key : nullptr;
  const auto registered = register_account(args, server, config_path);
  credentials.pro_key.reset();
  credentials.api_key.reset();
  ZUVEK_CHECK(registered);
  save_host_label(config_path, host_label, false);
  return ok();
}

}  // namespace zuvek::account
