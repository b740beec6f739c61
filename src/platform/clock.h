// Clocks: the system's wall clock (Unix time) and a monotonic clock for deadlines and
// intervals, read as whole seconds plus nanoseconds.
#pragma once

#include <compare>
#include <cstdint>

namespace zuvek::platform {

// A reading of a clock: seconds and the nanoseconds past them (0 to 999999999).
// For the wall clock, seconds count from 1970-01-01 00:00:00 UTC and may be negative.
struct Instant {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend auto operator<=>(const Instant&, const Instant&) = default;
};

// The wall clock, as precise as the system keeps it.
Instant system_now();

// The monotonic clock: never jumps with changes of the wall clock; its origin is arbitrary.
Instant monotonic_now();

// Whole milliseconds since 1970 of a wall-clock reading, rounded down; 0 before 1970 (and the
// largest count past what 64 bits hold).
std::uint64_t unix_ms(Instant t);

// unix_ms(system_now()).
std::uint64_t system_time_ms();

// t moved forward by ms milliseconds, or the latest reading that can be held when that is later.
Instant add_ms(Instant t, std::uint64_t ms);

// Whole milliseconds from `from` to `to`, rounded down; 0 when `to` is not later, and the
// largest count when there are more.
std::uint64_t ms_between(Instant from, Instant to);

}  // namespace zuvek::platform
