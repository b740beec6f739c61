#include "platform/clock.h"

#include <time.h>

namespace zuvek::platform {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosPerMs = 1'000'000;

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
  return static_cast<std::uint64_t>(t.seconds) * 1000 + static_cast<std::uint64_t>(t.nanoseconds / kNanosPerMs);
}

std::uint64_t system_time_ms() { return unix_ms(system_now()); }

Instant add_ms(Instant t, std::uint64_t ms) {
  Instant out{t.seconds + static_cast<std::int64_t>(ms / 1000),
              t.nanoseconds + static_cast<std::int64_t>(ms % 1000) * kNanosPerMs};
  if (out.nanoseconds >= kNanosPerSecond) {
    out.seconds += 1;
    out.nanoseconds -= kNanosPerSecond;
  }
  return out;
}

std::uint64_t ms_between(Instant from, Instant to) {
  if (to <= from) return 0;
  const std::int64_t nanos = (to.seconds - from.seconds) * kNanosPerSecond + (to.nanoseconds - from.nanoseconds);
  return static_cast<std::uint64_t>(nanos / kNanosPerMs);
}

}  // namespace zuvek::platform
