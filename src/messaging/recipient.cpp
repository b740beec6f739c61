/*
 * Sorts recipient text by its form, with no lookups: a leading '@' marks a team handle, and the
 * other helpers test an address's characters and cut out its domain.
 */
#include "messaging/recipient.h"


namespace zuvek::messaging {
namespace {

// Capitals fail, so a handle must be lowercased before it is parsed.
bool is_handle_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

Result<std::optional<std::string>> parse_team_handle(std::string_view normalized) {
  if (!normalized.starts_with('@')) return std::optional<std::string>();
  const std::string_view handle = normalized.substr(1);
  // The empty test must come first, since front() and back() need at least one character.
  bool valid = !handle.empty() && handle.size() <= 64 && handle.front() != '-' && handle.back() != '-';
  for (char c : handle) valid = valid && is_handle_char(c);
  if (!valid) return Error("invalid @team or @role handle (expected `@team`, `@<prefix>`, or `@<prefix-tag>`)");
  return std::optional<std::string>(std::string(handle));
}

bool is_address_charset(std::string_view text) {
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '+' && c != '-' && c != '.' && c != '@' && c != '_') return false;
  }
  return true;
}

std::optional<std::string_view> domain_part_of(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::size_t at = text->rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return text->substr(at + 1);
}

}  // namespace zuvek::messaging
