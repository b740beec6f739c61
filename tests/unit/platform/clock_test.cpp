/*
 * Pins down the arithmetic on Instant values, seconds plus nanoseconds, and its conversion to
 * unsigned milliseconds. Partial milliseconds are dropped, negative results become 0, and results
 * too large for their type stop at its largest value.
 */
#include "platform/clock.h"

#include <limits>

#include <gtest/gtest.h>

namespace zuvek::platform {
namespace {

TEST(Clock, UnixMsRoundsDownAndReadsZeroBefore1970) {
  struct Case { Instant t; std::uint64_t ms; };
  const Case cases[] = {
      {{0, 0}, 0},
      {{0, 900'000}, 0},  // 0.9 ms
      {{0, 1'000'000}, 1},
      {{1, 999'999'999}, 1999},
      {{-1, 999'000'000}, 0},
      {{-5, 0}, 0},
      {{1'700'000'000, 123'456'789}, 1'700'000'000'123},
  };
  for (const auto& c : cases) EXPECT_EQ(unix_ms(c.t), c.ms) << c.t.seconds << "s " << c.t.nanoseconds << "ns";
}

TEST(Clock, AddAndMeasureMillisecondsCarryAcrossSeconds) {
  // 10.9995 s plus 1.501 s is 12.5005 s: the nanoseconds pass one second and must carry.
  const Instant start{10, 999'500'000};
  const Instant later = add_ms(start, 1'501);
  EXPECT_EQ(later, (Instant{12, 500'500'000}));
  EXPECT_EQ(ms_between(start, later), 1'501u);
  // The result is unsigned, so a reversed interval reads 0 instead of wrapping round to a huge
  // count.
  EXPECT_EQ(ms_between(later, start), 0u);
  EXPECT_EQ(ms_between(start, Instant{11, 0}), 0u);  // half a millisecond
}

TEST(Clock, FarReadingsSaturateInsteadOfOverflowing) {
  constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int64_t>::min();
  constexpr std::uint64_t kMaxMs = std::numeric_limits<std::uint64_t>::max();
  // The last representable Instant, which add_ms returns whenever the sum would lie beyond it.
  const Instant latest{kMaxSeconds, 999'999'999};
  struct Case { Instant from, to; std::uint64_t ms; };
  const Case cases[] = {
      {{0, 0}, {10'000'000'000, 0}, 10'000'000'000'000},          // its nanoseconds overflow 64 bits
      {{5, 999'999'999}, {10'000'000'005, 0}, 9'999'999'999'000},
      {{0, 0}, {18'446'744'073'709'551, 615'000'000}, kMaxMs},     // exactly the largest count
      {{0, 0}, {18'446'744'073'709'551, 616'000'000}, kMaxMs},
      {{0, 0}, latest, kMaxMs},
      {{kMinSeconds, 0}, latest, kMaxMs},                          // seconds apart: 2^64 - 1
      {latest, {0, 0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ms_between(c.from, c.to), c.ms) << c.from.seconds << "s to " << c.to.seconds << "s";

  // 2^64 - 1 ms is 18'446'744'073'709'551.615 s, which still fits in the signed seconds, so
  // nothing saturates here.
  EXPECT_EQ(add_ms({100, 0}, kMaxMs), (Instant{18'446'744'073'709'651, 615'000'000}));
  EXPECT_EQ(add_ms({kMaxSeconds - 10, 0}, 20'000), latest);
  // This sum lands in the very last second and stays exact; one more millisecond from there, as on
  // the next line, would carry past it.
  EXPECT_EQ(add_ms({kMaxSeconds - 1, 999'000'000}, 1'000), (Instant{kMaxSeconds, 999'000'000}));
  EXPECT_EQ(add_ms({kMaxSeconds, 999'000'000}, 1), latest);
  EXPECT_EQ(add_ms(latest, kMaxMs), latest);
  EXPECT_EQ(unix_ms({kMaxSeconds, 999'999'999}), kMaxMs);
  EXPECT_EQ(unix_ms({18'446'744'073'709'551, 615'000'000}), kMaxMs);
  // One nanosecond below the limit rounds down to the count before it.
  EXPECT_EQ(unix_ms({18'446'744'073'709'551, 614'999'999}), kMaxMs - 1);
}

TEST(Clock, ReadingsAreCurrentAndMonotonic) {
  const Instant first = monotonic_now();
  const Instant second = monotonic_now();
  // Two readings may coincide, so the second is only required not to be earlier.
  EXPECT_LE(first, second);
  EXPECT_LT(second.nanoseconds, 1'000'000'000);
  EXPECT_GT(system_time_ms(), 1'600'000'000'000u);  // after September 2020
}

}  // namespace
}  // namespace zuvek::platform
