#include "account/team_join.h"

#include "account/card_rules.h"
#include "account/ready_account.h"
#include "account/team_card_forms.h"
#include "base/text.h"
#include "json/reader.h"
#include "json/writer.h"
#include "store/identity.h"

namespace zuvek::account {

SecretString join_request_body(const TeamCardPatch& card, std::string_view api_key, bool team_only) {
  const json::Value value = team_card_patch_to_value(card);
  json::Writer out;
  out.begin_object();
  bool key_written = false;
  bool flag_written = false;
  // The key never enters a json::Value (a plain string); it is written straight into the body.
  const auto write_extras_before = [&](std::string_view next) {
    if (!key_written && std::string_view("api_key") < next) {
      out.key("api_key");
      out.string(trim_whitespace(api_key));
      key_written = true;
    }
    if (!flag_written && std::string_view("team_only") < next) {
      out.key("team_only");
      out.boolean(team_only);
      flag_written = true;
    }
  };
  for (const auto& [name, member] : value.as_object()) {
    write_extras_before(name);
    out.key(name);
    out.value(member);
  }
  write_extras_before("\x7f");
  out.end_object();
  return out.take_secret();
}

std::optional<std::vector<std::string>> whitelist_of(const json::Value& reply) {
  const json::Value* list = reply.find("whitelist");
  if (list == nullptr || !list->is_array()) return std::nullopt;
  std::vector<std::string> entries;
  for (const json::Value& item : list->as_array()) {
    if (item.is_string()) entries.push_back(item.as_string());
  }
  return entries;
}

Result<json::Value> join_team(const Server& server, const std::string& config_path, LocalIdentity& identity,
                              std::string_view api_key, const TeamCardPatch& card, bool team_only) {
  ZUVEK_CHECK(require_ready_account(identity));
  if (card.role) ZUVEK_CHECK(validate_team_role(*card.role));
  SecretString body = join_request_body(card, api_key, team_only);
  auto reply = request(server, "POST", fmt::format("/v1/team/{}/join", *identity.id), identity.token->view(),
                       body.view());
  body.wipe();
  if (!reply) return std::move(reply).error();
  if (reply->status != 200) return Error::msg("team join failed ({}): {}", reply->status, reply->body);
  // The parsed result is handed back as it is: moving the value out into a new Result trips a
  // false maybe-uninitialized report of g++ 12 at -O2 inside std::variant.
  Result<json::Value> value = json::parse_value(reply->body);
  if (!value) return value;
  if (auto entries = whitelist_of(*value)) identity.allow_list = std::move(*entries);
  identity.pending_team_only.reset();
  identity.pending_team_role.reset();
  identity.pending_team_card.reset();
  ZUVEK_CHECK(store::save_identity(config_path, identity));
  return value;
}

}  // namespace zuvek::account
