// The rules a team card's words must pass: roles, names (host labels, runtimes) and
// attribute keys. Each returns the trimmed text or the system's own message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::account {

// Trimmed role; control or bidi characters and more than 64 characters are refused. Blank passes.
Result<std::string> validate_team_role(std::string_view text);

// Trimmed name, possibly empty; at most 32 bytes of [a-zA-Z0-9_.-], starting alphanumeric.
// `name` is what the messages call it ("host-label", "ZUVEK_HOST_LABEL", "runtime").
Result<std::string> validate_name(std::string_view name, std::string_view text);

// Trimmed attribute key of 1 to 32 bytes under the same character rule.
Result<std::string> validate_attr_key(std::string_view text);

}  // namespace zuvek::account
