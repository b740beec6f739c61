// Recipient forms: the normalised recipient, team handles and the plain-address checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::messaging {

// None for a plain address, the handle (without '@') for "@team", "@<prefix>", "@<prefix-tag>",
// "invalid @team or @role handle (...)" for anything else starting with '@'.
Result<std::optional<std::string>> parse_team_handle(std::string_view normalized);

// Every byte an ASCII letter, digit or one of "+-.@_" (true for the empty text).
bool is_address_charset(std::string_view text);

// The part after the last '@', or none.
std::optional<std::string_view> domain_part_of(std::optional<std::string_view> text);

}  // namespace zuvek::messaging
