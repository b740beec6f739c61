#include "watch/event_id.h"

#include "crypto/hex.h"
#include "platform/random.h"

namespace zuvek::watch {

std::string event_id_text(std::uint64_t unix_ms, const std::array<std::uint8_t, 10>& random) {
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(unix_ms >> (8 * (5 - i)));
  bytes[6] = static_cast<std::uint8_t>((random[0] & 0x0F) | 0x70);
  bytes[7] = random[1];
  bytes[8] = static_cast<std::uint8_t>((random[2] & 0x3F) | 0x80);
  for (int i = 3; i < 10; ++i) bytes[6 + i] = random[i];
  const std::string hex = crypto::hex_encode(bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

Result<std::string> new_event_id(std::uint64_t unix_ms) {
  std::array<std::uint8_t, 10> random{};
  ZUVEK_CHECK(platform::fill_random(random));
  return event_id_text(unix_ms, random);
}

}  // namespace zuvek::watch
