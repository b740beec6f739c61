#include "platform/clock.h"

#include <time.h>

#include <limits>

#include "base/saturating.h"

namespace zuvek::platform {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosPerMs = 1'000'000;
constexpr Instant kLatest{std::numeric_limits<std::int64_t>::max(), kNanosPerSecond - 1};

Instant read_clock(clockid_t id) {
  timespec now{};
  // Both clocks exist on every Linux this runs on; the call cannot fail with valid arguments.
  clock_gettime(id, &now);
  return Instant{static_cast<std::int64_t>(now.tv_sec), static_cast<std::int64_t>(now.tv_nsec)};
}

}  // namespace

Instant system_now() { return read_clock(CLOCK_REALTIME); }

Instant monotonic_now() { return read_clock(CLOCK_MONOTONIC); }

std::uint64_t unix_ms(Instant t) {
  if (t.seconds < 0) return 0;
  return saturating_add(seconds_to_ms(static_cast<std::uint64_t>(t.seconds)),
                        static_cast<std::uint64_t>(t.nanoseconds / kNanosPerMs));
}

std::uint64_t system_time_ms() { return unix_ms(system_now()); }

Instant add_ms(Instant t, std::uint64_t ms) {
  // ms / 1000 always fits; only the sum with a reading near the end of time may not.
  const auto seconds = static_cast<std::int64_t>(ms / 1000);
  if (t.seconds > kLatest.seconds - seconds) return kLatest;
  Instant out{t.seconds + seconds, t.nanoseconds + static_cast<std::int64_t>(ms % 1000) * kNanosPerMs};
  if (out.nanoseconds >= kNanosPerSecond) {
    if (out.seconds == kLatest.seconds) return kLatest;
    out.seconds += 1;
    out.nanoseconds -= kNanosPerSecond;
  }
  return out;
}

std::uint64_t ms_between(Instant from, Instant to) {
  if (to <= from) return 0;
  // The difference of any two readings fits in 64 unsigned bits; in nanoseconds it may not.
  std::uint64_t seconds = static_cast<std::uint64_t>(to.seconds) - static_cast<std::uint64_t>(from.seconds);
  std::int64_t nanos = to.nanoseconds - from.nanoseconds;
  if (nanos < 0) {
    seconds -= 1;
    nanos += kNanosPerSecond;
  }
  return saturating_add(seconds_to_ms(seconds), static_cast<std::uint64_t>(nanos / kNanosPerMs));
}

}  // namespace zuvek::platform
