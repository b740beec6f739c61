/*
 * Makes message ids from the platform's random bytes as hex text, and passes on the platform's
 * clock in milliseconds.
 */
#include "crypto/message_id.h"

#include <array>

#include "crypto/hex.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace zuvek::crypto {

Result<std::string> new_message_id() {
  std::array<std::uint8_t, 16> bytes{};
  ZUVEK_CHECK(platform::fill_random(bytes));
  return "msg_" + hex_encode(bytes);
}

std::uint64_t now_ms() { return platform::system_time_ms(); }

}  // namespace zuvek::crypto
