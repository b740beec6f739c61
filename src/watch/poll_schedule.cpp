#include "watch/poll_schedule.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "base/decimal.h"
#include "base/saturating.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/env.h"
#include "platform/random.h"
#include "watch/one_line.h"

namespace zuvek::watch {
namespace {

constexpr std::uint64_t kMaxDelayMs = 60000;

std::uint64_t draw(std::uint64_t lo, std::uint64_t hi, std::mt19937_64& jitter) {
  return std::uniform_int_distribution<std::uint64_t>(lo, hi)(jitter);
}

std::uint64_t elapsed_ms(platform::Instant from, platform::Instant to) { return platform::ms_between(from, to); }

}  // namespace

std::mt19937_64 seeded_jitter() {
  std::array<std::uint8_t, 8> seed{};
  std::uint64_t value = 0;
  if (platform::fill_random(seed)) {
    for (std::uint8_t byte : seed) value = (value << 8) | byte;
  } else {
    // Jitter only spreads polls; a clock seed is enough when the random source fails.
    value = platform::unix_ms(platform::system_now());
  }
  return std::mt19937_64(value);
}

std::uint64_t parse_max_idle_secs(std::optional<std::string_view> raw) {
  if (!raw || !is_valid_utf8(*raw)) return kDefaultMaxIdleSecs;
  const auto value = parse_unsigned_decimal(trim_whitespace(*raw));
  if (!value) return kDefaultMaxIdleSecs;
  return std::clamp<std::uint64_t>(*value, 5, 60);
}

std::uint64_t read_max_idle_secs() {
  const auto raw = platform::env_raw("ZUVEK_WAIT_MAX_IDLE_SECS");
  return parse_max_idle_secs(raw ? std::optional<std::string_view>(*raw) : std::nullopt);
}

bool deadline_reached(std::uint64_t timeout_secs, platform::Instant started_at, platform::Instant now) {
  return elapsed_ms(started_at, now) / 1000 >= timeout_secs;
}

std::uint64_t remaining_ms(std::uint64_t timeout_secs, platform::Instant started_at, platform::Instant now) {
  const platform::Instant end = platform::add_ms(started_at, seconds_to_ms(timeout_secs));
  if (now >= end) return 0;
  const std::uint64_t whole = platform::ms_between(now, end);
  return platform::add_ms(now, whole) < end ? saturating_add(whole, 1) : whole;
}

std::uint64_t idle_poll_delay(std::uint16_t hint_secs, bool forever, bool loopback, std::uint64_t idle_ms,
                              std::uint64_t max_idle_secs, std::mt19937_64& jitter) {
  const std::uint64_t iv = hint_secs == 0 ? 1 : std::min<std::uint64_t>(hint_secs, 60);
  if (!forever && loopback && iv < 5) return iv * 1000;
  const std::uint64_t floor = iv >= 2 ? iv : (forever ? 5 : 1);
  std::uint64_t tier = 5;
  if (idle_ms >= 600000) {
    tier = std::min<std::uint64_t>(max_idle_secs, 60);
  } else if (idle_ms >= 120000) {
    tier = std::min<std::uint64_t>(max_idle_secs, 15);
  }
  const std::uint64_t s = std::max(tier, floor);
  const std::uint64_t lo = std::max(750 * s, 1000 * floor + 100);
  if (lo >= kMaxDelayMs) return kMaxDelayMs;
  const std::uint64_t hi = std::min(std::max(lo + 1400, 1250 * s), kMaxDelayMs);
  return draw(lo, hi, jitter);
}

std::uint64_t failure_backoff_delay(std::uint32_t failures, std::mt19937_64& jitter) {
  const std::uint32_t doublings = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 4);
  const std::uint64_t d = std::min<std::uint64_t>(5000ull << doublings, kMaxDelayMs);
  return draw(9 * d / 10, d, jitter);
}

std::string backoff_warning_line(std::string_view failure_text, std::uint64_t delay_ms) {
  return fmt::format("zuvek warn: {}; retrying mailbox check in {:.1f}s\n", notice_text(failure_text),
                     static_cast<double>(delay_ms) / 1000.0);
}

}  // namespace zuvek::watch
