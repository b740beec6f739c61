// Unsigned 64-bit arithmetic on durations that stops at the largest value instead of wrapping:
// a time-out too long to count in milliseconds means "as long as can be counted", never "none".
#pragma once

#include <cstdint>
#include <limits>

namespace zuvek {

inline constexpr std::uint64_t kSaturatedCount = std::numeric_limits<std::uint64_t>::max();

// a + b, or kSaturatedCount when the sum does not fit.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kSaturatedCount - b ? kSaturatedCount : a + b;
}

// a * b, or kSaturatedCount when the product does not fit.
constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > kSaturatedCount / b ? kSaturatedCount : a * b;
}

// Seconds as milliseconds, kSaturatedCount from 18446744073709552 seconds on.
constexpr std::uint64_t seconds_to_ms(std::uint64_t seconds) { return saturating_mul(seconds, 1000); }

}  // namespace zuvek
