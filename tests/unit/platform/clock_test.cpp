#include "platform/clock.h"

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
  const Instant start{10, 999'500'000};
  const Instant later = add_ms(start, 1'501);
  EXPECT_EQ(later, (Instant{12, 500'500'000}));
  EXPECT_EQ(ms_between(start, later), 1'501u);
  EXPECT_EQ(ms_between(later, start), 0u);
  EXPECT_EQ(ms_between(start, Instant{11, 0}), 0u);  // half a millisecond
}

TEST(Clock, ReadingsAreCurrentAndMonotonic) {
  const Instant first = monotonic_now();
  const Instant second = monotonic_now();
  EXPECT_LE(first, second);
  EXPECT_LT(second.nanoseconds, 1'000'000'000);
  EXPECT_GT(system_time_ms(), 1'600'000'000'000u);  // after September 2020
}

}  // namespace
}  // namespace zuvek::platform
