// Event ids: UUID version 7 texts (48 bits of Unix milliseconds, then 74 random bits).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace zuvek::watch {

// The id for the millisecond value and ten random bytes, as 8-4-4-4-12 lowercase hex digits.
std::string event_id_text(std::uint64_t unix_ms, const std::array<std::uint8_t, 10>& random);

// event_id_text with ten bytes of the secure random source; fails only when that source does.
Result<std::string> new_event_id(std::uint64_t unix_ms);

}  // namespace zuvek::watch
