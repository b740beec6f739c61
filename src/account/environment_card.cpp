#include "account/environment_card.h"

#include "account/card_rules.h"
#include "account/host_tag.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/env.h"
#include "platform/env_block.h"

namespace zuvek::account {
namespace {

// A label from the environment or the saved file that fails the rule is simply not used.
std::optional<std::string> quiet_label(std::string_view name, const std::optional<std::string>& label) {
  if (!label) return std::nullopt;
  auto checked = validate_name(name, *label);
  if (!checked || checked->empty()) return std::nullopt;
  return std::move(*checked);
}

Result<void> parse_set_item(std::string_view item, std::map<std::string, std::string>& attrs) {
  const std::size_t eq = item.find('=');
  if (eq == std::string_view::npos) {
    return Error::msg("invalid `--set '{}'` (expected `--set <key>=<value>`)", item);
  }
  ZUVEK_TRY(std::string key, validate_attr_key(item.substr(0, eq)));
  std::string_view value = trim_whitespace(item.substr(eq + 1));
  if (key == "step") value = first_chars(value, 64);
  if (value.empty()) return Error::msg("attribute '{}' value cannot be empty (use `--unset {}` to remove)", key, key);
  if (has_control_or_bidi(value)) {
    return Error::msg("attribute '{}' value must not contain control, newline, ANSI escape, or bidi characters", key);
  }
  if (char_count(value) > 128) return Error::msg("attribute '{}' value must be at most 128 characters", key);
  attrs[key] = std::string(value);
  return ok();
}

}  // namespace

CardEnvironment process_card_environment() {
  // Only the variables whose text is used are read; of the others only the name is kept and
  // whether a value is there, so no other variable's value (an API key, a token) is copied.
  static constexpr std::string_view kRead[] = {"ZUVEK_RUNTIME", "HOSTNAME", "COMPUTERNAME"};
  EnvBlock env;
  for (auto& entry : platform::env_names()) {
    std::string value = entry.has_value ? "1" : "";
    for (std::string_view name : kRead) {
      if (entry.name == name) value = platform::env_raw(name).value_or("");
    }
    env.emplace_back(std::move(entry.name), std::move(value));
  }
  return CardEnvironment{std::move(env), compute_host_tag};
}

void insert_version_attribute(std::map<std::string, std::string>& attrs) {
  attrs.try_emplace("ver", kProgramVersion);
}

Result<TeamCardPatch> build_environment_card(const CardRequest& request, const CardEnvironment& environment) {
  if (request.no_env && request.clear_env) return Error::msg("cannot combine --no-env with --clear-env");
  TeamCardPatch patch;
  if (request.role) {
    ZUVEK_TRY(std::string role, validate_team_role(*request.role));
    patch.role = std::move(role);
  }
  std::optional<std::string> label;
  if (request.host_label) {
    ZUVEK_TRY(std::string checked, validate_name("host-label", *request.host_label));
    if (checked.empty()) return Error::msg("--host-label cannot be empty (use --clear-env to clear)");
    label = std::move(checked);
  }
  const auto env_label = quiet_label("ZUVEK_HOST_LABEL", request.env_host_label);
  const auto saved_label = quiet_label("host-label", request.saved_host_label);

  if (request.clear_env) {
    patch.os_arch = "";
    patch.runtime = "";
    patch.host_tag = "";
  } else if (request.include_environment && !request.no_env) {
    patch.os_arch = std::string(os_arch());
    patch.runtime = select_runtime(environment.env);
    if (label) {
      patch.host_tag = label;
    } else if (env_label) {
      patch.host_tag = env_label;
    } else if (saved_label) {
      patch.host_tag = saved_label;
    } else {
      patch.host_tag = environment.host_tag(environment.env);
    }
  } else if (label) {
    patch.host_tag = label;
  }

  std::map<std::string, std::string> attrs;
  for (const std::string& item : request.set_items) ZUVEK_CHECK(parse_set_item(item, attrs));
  if (request.include_environment && !request.no_env && !request.clear_env && !request.clear_attrs) {
    insert_version_attribute(attrs);
  }
  if (attrs.size() > 8) return Error::msg("too many `--set` attributes (maximum 8 keys)");
  std::size_t total = 0;
  for (const auto& [key, value] : attrs) total += key.size() + value.size();
  if (total > 256) return Error::msg("team attributes exceed 256-byte total budget (got {} bytes)", total);

  std::vector<std::string> unset;
  for (const std::string& item : request.unset_items) {
    ZUVEK_TRY(std::string key, validate_attr_key(item));
    unset.push_back(std::move(key));
  }
  if (!attrs.empty()) patch.set_attrs = std::move(attrs);
  if (!unset.empty()) patch.unset_attrs = std::move(unset);
  if (request.clear_attrs) patch.clear_attrs = true;
  return patch;
}

bool card_patch_is_empty(const TeamCardPatch& patch) {
  return !patch.role && !patch.os_arch && !patch.runtime && !patch.host_tag &&
         (!patch.set_attrs || patch.set_attrs->empty()) && (!patch.unset_attrs || patch.unset_attrs->empty()) &&
         !(patch.clear_attrs && *patch.clear_attrs);
}

}  // namespace zuvek::account
