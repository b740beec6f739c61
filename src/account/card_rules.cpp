#include "account/card_rules.h"

#include "base/text.h"
#include "base/utf8.h"

namespace zuvek::account {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool follows_name_characters(std::string_view text) {
  if (text.empty() || !is_ascii_alnum(text.front())) return false;
  for (char c : text.substr(1)) {
    if (!is_ascii_alnum(c) && c != '_' && c != '.' && c != '-') return false;
  }
  return true;
}

}  // namespace

Result<std::string> validate_team_role(std::string_view text) {
  const std::string_view role = trim_whitespace(text);
  if (has_control_or_bidi(role)) {
    return Error::msg("invalid team role: control or bidi override characters are not allowed");
  }
  if (char_count(role) > 64) return Error::msg("invalid team role: maximum length is 64 characters");
  return std::string(role);
}

Result<std::string> validate_name(std::string_view name, std::string_view text) {
  const std::string_view trimmed = trim_whitespace(text);
  if (trimmed.empty()) return std::string();
  if (trimmed.size() > 32) return Error::msg("invalid {}: maximum length is 32 characters", name);
  if (!follows_name_characters(trimmed)) {
    return Error::msg("invalid {}: must start with ASCII alphanumeric and contain only [a-zA-Z0-9_.-]", name);
  }
  return std::string(trimmed);
}

Result<std::string> validate_attr_key(std::string_view text) {
  const std::string_view key = trim_whitespace(text);
  if (key.empty() || key.size() > 32) return Error::msg("invalid attribute key: must be 1..=32 characters");
  if (!follows_name_characters(key)) {
    return Error::msg("invalid attribute key: must start with ASCII alphanumeric and contain only [a-zA-Z0-9_.-]");
  }
  return std::string(key);
}

}  // namespace zuvek::account
