// When the next mailbox check happens: the idle tiers measured from the shared last-activity
// base, the exponential back-off after failed checks, and the deadline tests. Delays are in
// milliseconds; random draws are uniform over closed ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace zuvek::watch {

inline constexpr std::uint64_t kDefaultMaxIdleSecs = 30;

// A generator seeded from the operating system's random source.
std::mt19937_64 seeded_jitter();

// ZUVEK_WAIT_MAX_IDLE_SECS: trimmed, optional '+', digits; clamped to 5..60. Unset, invalid
// or overflowing gives 30, silently.
std::uint64_t parse_max_idle_secs(std::optional<std::string_view> raw);
std::uint64_t read_max_idle_secs();

// The whole seconds elapsed since started_at are at least timeout_secs.
bool deadline_reached(std::uint64_t timeout_secs, platform::Instant started_at, platform::Instant now);

// Milliseconds left until started_at + timeout_secs, rounded up; 0 once passed.
std::uint64_t remaining_ms(std::uint64_t timeout_secs, platform::Instant started_at, platform::Instant now);

// The idle sleep: exact for a short hint of a run that is not forever against a loopback
// server, otherwise a tier by idle time (5 s, then up to 15 s after 2 min, up to 60 s after
// 10 min, capped by max_idle_secs), never under the hint, drawn with jitter, at most 60 s.
std::uint64_t idle_poll_delay(std::uint16_t hint_secs, bool forever, bool loopback, std::uint64_t idle_ms,
                              std::uint64_t max_idle_secs, std::mt19937_64& jitter);

// The back-off after n >= 1 failures in a row: d = min(5 s * 2^min(n-1, 4), 60 s), drawn from [0.9 d, d].
std::uint64_t failure_backoff_delay(std::uint32_t failures, std::mt19937_64& jitter);

// "zuvek warn: {text}; retrying mailbox check in {seconds with one decimal}s\n".
std::string backoff_warning_line(std::string_view failure_text, std::uint64_t delay_ms);

inline constexpr std::string_view kRecoveredNotice = "zuvek: mail polling recovered\n";

}  // namespace zuvek::watch
