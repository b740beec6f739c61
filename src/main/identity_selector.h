// The identity selector of --identity and ZUVEK_IDENTITY: it never searches for an identity,
// it only verifies the one found at the config path.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::cli {

struct IdentitySelector {
  enum class Kind { Address, LocalPart };
  Kind kind;
  std::string text;  // normalised: an address as local_mailbox_address gives it, a lowercased local part
};

// 1 to 64 characters, each an ASCII letter, digit, '.', '_', '+' or '-'.
bool is_local_part(std::string_view text);

// name is "--identity" or "ZUVEK_IDENTITY"; the environment form must be a full address.
Result<IdentitySelector> validate_mailbox_selector(std::string_view value, std::string_view name, bool environment_form);

bool selector_matches_address(const IdentitySelector& selector, std::string_view address);

// The two selectors when both are given: the command line must name the environment's address.
Result<IdentitySelector> combine_selectors(IdentitySelector environment, const IdentitySelector& command_line);

std::string format_identity_mismatch(std::string_view selector, std::string_view config_path,
                                     std::string_view source_word, std::string_view address);

}  // namespace zuvek::cli
