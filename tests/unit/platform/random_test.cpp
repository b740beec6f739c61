#include "platform/random.h"

#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace zuvek::platform {
namespace {

TEST(Random, FillsLargeBuffersAndDrawsDifferentBytes) {
  std::vector<std::uint8_t> big(70'000'000 / 2, 0);  // larger than one kernel call hands out
  ASSERT_TRUE(fill_random(big));
  // 4 KiB of zeros at the end would mean the tail was never written.
  EXPECT_FALSE(std::all_of(big.end() - 4096, big.end(), [](std::uint8_t b) { return b == 0; }));

  std::array<std::uint8_t, 16> a{}, b{};
  ASSERT_TRUE(fill_random(a));
  ASSERT_TRUE(fill_random(b));
  EXPECT_NE(a, b);
  EXPECT_TRUE(fill_random({}));
}

}  // namespace
}  // namespace zuvek::platform
