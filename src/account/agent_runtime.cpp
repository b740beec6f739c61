/*
 * Settles on one runtime word: a usable ZUVEK_RUNTIME comes first, and otherwise a fixed rule
 * table is tried from top to bottom until a rule matches.
 */
#include "account/agent_runtime.h"

#include <string_view>

#include "account/card_rules.h"
#include "base/utf8.h"

namespace zuvek::account {
namespace {

// An empty value still counts as set, since only the name is compared.
bool is_set(const EnvBlock& env, std::string_view name) {
  for (const auto& [key, value] : env) {
    if (key == name) return true;
  }
  return false;
}

// Unlike is_set, this needs a non-empty value: OPENCODE_X=1 matches the prefix OPENCODE_, while
// OPENCODE_X with an empty value does not.
bool has_prefixed(const EnvBlock& env, std::string_view prefix) {
  for (const auto& [key, value] : env) {
    if (!value.empty() && std::string_view(key).starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::string detect_agent_runtime(const EnvBlock& env) {
  struct Rule {
    std::string_view name;
    bool prefix;
    std::string_view runtime;
  };
  static constexpr Rule kRules[] = {
      {"ANTIGRAVITY_", true, "antigravity"},  {"AGY_SESSION_ID", false, "antigravity"},
      {"CLAUDECODE", false, "claude-code"},   {"CLAUDE_CODE_ENTRYPOINT", false, "claude-code"},
      {"CODEX_SANDBOX", false, "codex"},      {"CODEX_THREAD_ID", false, "codex"},
      {"CODEX_CI", false, "codex"},           {"OPENCLAW_", true, "openclaw"},
      {"OPENCODE", false, "opencode"},        {"OPENCODE_", true, "opencode"},
      {"CURSOR_TRACE_ID", false, "cursor"},
  };
  // Table order decides, not the order of env: with both CODEX_CI and CLAUDECODE present the
  // answer is "claude-code".
  for (const Rule& rule : kRules) {
    if (rule.prefix ? has_prefixed(env, rule.name) : is_set(env, rule.name)) return std::string(rule.runtime);
  }
  return "cli";
}

std::string select_runtime(const EnvBlock& env) {
  for (const auto& [key, value] : env) {
    if (key != "ZUVEK_RUNTIME") continue;
    // The first ZUVEK_RUNTIME entry settles the matter: a rejected or empty value leads to
    // detection, not to an error or a later duplicate.
    if (!is_valid_utf8(value)) break;
    auto name = validate_name("runtime", value);
    if (name && !name->empty()) return std::move(*name);
    break;
  }
  return detect_agent_runtime(env);
}

}  // namespace zuvek::account
