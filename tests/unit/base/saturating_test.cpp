#include "base/saturating.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

constexpr std::uint64_t kMax = kSaturatedCount;

TEST(Saturating, SumsAndProductsStopAtTheLargestCount) {
  struct Case { std::uint64_t a, b, sum, product; };
  const Case cases[] = {
      {0, 0, 0, 0},
      {kMax, 0, kMax, 0},
      {0, kMax, kMax, 0},
      {kMax - 1, 1, kMax, kMax - 1},
      {kMax, 1, kMax, kMax},
      {kMax / 2, kMax / 2 + 1, kMax, kMax},
      {kMax / 2 + 1, 2, kMax / 2 + 3, kMax},
      {1ull << 32, 1ull << 32, 1ull << 33, kMax},
      {(1ull << 32) - 1, (1ull << 32) + 1, 1ull << 33, kMax},  // the product is exactly kMax
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(saturating_mul(c.a, c.b), c.product) << c.a << " * " << c.b;
  }
}

TEST(Saturating, SecondsBecomeMillisecondsUntilTheyNoLongerFit) {
  struct Case { std::uint64_t seconds, ms; };
  const Case cases[] = {
      {0, 0},
      {60, 60'000},
      {10'000'000'000, 10'000'000'000'000},
      {18'446'744'073'709'551, 18'446'744'073'709'551'000ull},  // the last that fits
      {18'446'744'073'709'552, kMax},                       // would wrap to 384
      {kMax, kMax},
  };
  for (const Case& c : cases) EXPECT_EQ(seconds_to_ms(c.seconds), c.ms) << c.seconds;
}

}  // namespace
}  // namespace zuvek
