#include "account/team_command.h"

#include "account/api_key.h"
#include "account/environment_card.h"
#include "account/host_label.h"
#include "account/notices.h"
#include "account/ready_account.h"
#include "account/team_card_forms.h"
#include "account/team_join.h"
#include "account/ticket_claim.h"
#include "client/team_directory.h"
#include "json/reader.h"
#include "json/writer.h"
#include "store/identity.h"

namespace zuvek::account {
namespace {

struct TeamOptions {
  std::optional<std::string> role;
  std::optional<std::string> host_label;
  std::vector<std::string> set_items;
  std::vector<std::string> unset_items;
  bool clear_attrs = false;
  bool no_env = false;
  bool refresh_env = false;
  bool clear_env = false;
};

TeamOptions gather(ArgWords words) {
  TeamOptions o;
  o.role = role_option_fallback(find_option_value(words, "--set-role"), words);
  o.host_label = find_option_value(words, "--host-label");
  o.set_items = find_option_values(words, "--set");
  o.unset_items = find_option_values(words, "--unset");
  o.clear_attrs = has_flag(words, "--clear-attrs");
  o.no_env = has_flag(words, "--no-env");
  o.refresh_env = has_flag(words, "--refresh-env");
  o.clear_env = has_flag(words, "--clear-env");
  return o;
}

CardRequest card_request(const TeamOptions& o, std::optional<std::string> role, bool include_environment,
                         const std::string& config_path) {
  CardRequest r;
  r.role = std::move(role);
  r.include_environment = include_environment;
  r.no_env = o.no_env;
  r.clear_env = o.clear_env;
  r.host_label = o.host_label;
  r.set_items = o.set_items;
  r.unset_items = o.unset_items;
  r.clear_attrs = o.clear_attrs;
  r.saved_host_label = load_saved_host_label(config_path);
  r.env_host_label = read_host_label_env();
  return r;
}

Result<std::string> join(ArgWords words, const TeamOptions& o, const Server& server, const std::string& config_path) {
  ZUVEK_TRY(auto found, resolve_account_api_key_with_default(words));
  if (!found) {
    return Error::msg(
        "missing Account API Key for `zuvek team join` (pass --api-key-file <path>, --api-key-stdin, set "
        "ZUVEK_API_KEY, or run `zuvek auth login`)");
  }
  SecretString key = std::move(*found);
  const bool team_only = has_flag(words, "--team-only");
  ZUVEK_TRY(TeamCardPatch card,
            build_environment_card(card_request(o, o.role, true, config_path), process_card_environment()));
  ZUVEK_TRY(LocalIdentity identity, claim_registration_ticket(server, config_path, std::nullopt, true));
  auto joined = join_team(server, config_path, identity, key.view(), card, team_only);
  key.wipe();
  if (!joined) return std::move(joined).error();
  return json::to_compact(*joined);
}

Result<std::string> leave(const Server& server, const std::string& config_path) {
  ZUVEK_TRY(LocalIdentity identity, claim_ready_account(server, config_path));
  ZUVEK_TRY(HttpReply reply, request(server, "POST", fmt::format("/v1/team/{}/leave", *identity.id),
                                     identity.token->view(), std::string_view("{}")));
  if (reply.status != 200) return Error::msg("team leave failed ({}): {}", reply.status, reply.body.view());
  ZUVEK_TRY(json::Value value, json::parse_value(reply.body));
  if (auto entries = whitelist_of(value)) {
    identity.allow_list = std::move(*entries);
    ZUVEK_CHECK(store::save_identity(config_path, identity));
  }
  return json::to_compact(value);
}

Result<std::string> update_or_list(const TeamOptions& o, std::optional<std::string> role, const Server& server,
                                   const std::string& config_path) {
  ZUVEK_TRY(TeamCardPatch card, build_environment_card(card_request(o, std::move(role), o.refresh_env, config_path),
                                                       process_card_environment()));
  const bool update = !card_patch_is_empty(card);
  ZUVEK_TRY(LocalIdentity identity, claim_ready_account(server, config_path));
  const std::string path = fmt::format("/v1/team/{}", *identity.id);
  std::optional<std::string> body;
  if (update) body = serialize_team_card_patch(card);
  ZUVEK_TRY(HttpReply reply, request(server, update ? "PUT" : "GET", path, identity.token->view(),
                                     body ? std::optional<std::string_view>(*body) : std::nullopt));
  if (reply.status != 200) return Error::msg("team request failed ({}): {}", reply.status, reply.body.view());
  ZUVEK_TRY(auto directory, client::parse_team_directory_response(reply.body));
  return client::write_team_directory(directory);
}

}  // namespace

Result<void> run_team_command(ArgWords words, const std::vector<std::string>& positionals,
                                     const Server& server, const std::string& config_path) {
  const TeamOptions o = gather(words);
  const std::string action = positionals.empty() ? "" : positionals.front();
  if (action == "leave") {
    ZUVEK_TRY(std::string line, leave(server, config_path));
    return print_line(line);
  }
  if (action == "join") {
    ZUVEK_TRY(std::string line, join(words, o, server, config_path));
    ZUVEK_CHECK(print_line(line));
    save_host_label(config_path, o.host_label, o.clear_env);
    return ok();
  }
  std::optional<std::string> role = o.role;
  if (action == "set-role" && positionals.size() > 1) role = positionals[1];
  ZUVEK_TRY(std::string line, update_or_list(o, std::move(role), server, config_path));
  ZUVEK_CHECK(print_line(line));
  save_host_label(config_path, o.host_label, o.clear_env);
  return ok();
}

}  // namespace zuvek::account
