// Message ids and the signing clock.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace zuvek::crypto {

// "msg_" and 16 fresh random bytes as 32 lowercase hex digits. Fails only with the random
// source, which ends the run.
Result<std::string> new_message_id();

// Milliseconds since 1970-01-01 UTC, rounded down; 0 when the clock reads earlier.
std::uint64_t now_ms();

}  // namespace zuvek::crypto
