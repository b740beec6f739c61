#include "main/identity_selector.h"

#include "base/address.h"
#include "base/mail_domain.h"
#include "base/text.h"

namespace zuvek::cli {

bool is_local_part(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

Result<IdentitySelector> validate_mailbox_selector(std::string_view value, std::string_view name,
                                                   bool environment_form) {
  const std::string_view trimmed = trim_whitespace(value);
  if (trimmed.empty()) return Error::msg("{} cannot be empty", name);
  if (trimmed.find_first_of("/\\") != std::string_view::npos || ascii_lowercase(trimmed).ends_with(".json")) {
    return Error::msg(
        "invalid {} '{}': looks like a file path; `{}` selects a mailbox identity (email or local_part) \xE2\x80\x94 "
        "pass `--config <path>` or set `ZUVEK_CONFIG` for identity.json paths",
        name, value, name);
  }
  if (trimmed.starts_with('@')) {
    return Error::msg("invalid {} '{}': omit leading '@' (pass `<local_part>` or full `<local_part>@<domain>`)", name,
                      value);
  }
  if (trimmed.find('@') == std::string_view::npos) {
    if (environment_form) {
      return Error::msg(
          "invalid {} '{}': ZUVEK_IDENTITY must bind a full email address (e.g. `worker-a1b2@{}`), not a bare "
          "local_part",
          name, value, kDefaultMailHost);
    }
    if (is_local_part(trimmed)) return IdentitySelector{IdentitySelector::Kind::LocalPart, ascii_lowercase(trimmed)};
    return Error::msg("invalid {} '{}': expected valid email or exact local_part (1..=64 chars of `[a-zA-Z0-9._+-]`)",
                      name, value);
  }
  auto address = local_mailbox_address(trimmed);
  if (!address) return Error::msg("invalid {} '{}': expected valid email address", name, value);
  return IdentitySelector{IdentitySelector::Kind::Address, std::move(*address)};
}

bool selector_matches_address(const IdentitySelector& selector, std::string_view address) {
  if (selector.kind == IdentitySelector::Kind::Address) return address == selector.text;
  const auto at = address.find('@');
  return at != std::string_view::npos && address.substr(0, at) == selector.text;
}

Result<IdentitySelector> combine_selectors(IdentitySelector environment, const IdentitySelector& command_line) {
  const std::string_view address = environment.text;
  const bool same = command_line.kind == IdentitySelector::Kind::LocalPart
                        ? address.substr(0, address.find('@')) == command_line.text
                        : address == command_line.text;
  if (!same) {
    return Error::msg(
        "identity conflict: environment ZUVEK_IDENTITY='{}' conflicts with CLI `--identity {}` (cannot silently "
        "override bound identity)",
        environment.text, command_line.text);
  }
  return environment;
}

std::string format_identity_mismatch(std::string_view selector, std::string_view config_path,
                                     std::string_view source_word, std::string_view address) {
  return fmt::format(
      "identity mismatch: requested '{}', but '{}' (source={}) belongs to '{}' (`--identity` strictly verifies the "
      "selected config and does not search the machine; pass `--config <path>` or set `ZUVEK_CONFIG`)",
      selector, config_path, source_word, address);
}

}  // namespace zuvek::cli
