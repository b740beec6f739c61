// Unsigned decimal numbers as the system's files and variables hold them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zuvek {

// An optional single '+', then one or more ASCII digits and nothing else (leading zeros
// allowed), not above 2^64 - 1; none otherwise. No white space is skipped.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace zuvek
