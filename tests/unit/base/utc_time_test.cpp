/*
 * Checks utc_timestamp_text against a table of millisecond counts and the exact text each must
 * give, from zero to the largest 64-bit value.
 */
#include "base/utc_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zuvek {
namespace {

TEST(UtcTimestampText, CivilDatesAcrossLeapRulesAndLimits) {
  struct Case {
    // Milliseconds since the start of 1970, unsigned, so no earlier date can be given. For example
    // 951'782'400'000 is 11016 days of 86'400'000 ms: 10957 to the start of 2000, then 59 more.
    std::uint64_t ms;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000+00:00"},
      {1, "1970-01-01T00:00:00.001+00:00"},
      {951'782'400'000, "2000-02-29T00:00:00.000+00:00"},     // leap day of a 400-year leap
      {951'868'799'999, "2000-02-29T23:59:59.999+00:00"},
      {4'107'542'400'000, "2100-03-01T00:00:00.000+00:00"},   // 2100 has no 29 February
      {1'700'000'000'123, "2023-11-14T22:13:20.123+00:00"},
      {253'402'300'799'999, "9999-12-31T23:59:59.999+00:00"},
      {253'402'300'800'000, "10000-01-01T00:00:00.000+00:00"}, // five-digit years are not cut
      {std::numeric_limits<std::uint64_t>::max(), "584556019-04-03T14:25:51.615+00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(utc_timestamp_text(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace zuvek
