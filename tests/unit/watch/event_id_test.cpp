/*
 * Checks the layout of event ids: 48 bits of millisecond time, then ten random bytes with version
 * and variant bits laid over them.
 */
#include "watch/event_id.h"

#include <gtest/gtest.h>

#include <regex>

namespace zuvek::watch {
namespace {

TEST(EventId, TimeFirstThenVersionAndVariantBitsOverTheRandomBytes) {
  const std::array<std::uint8_t, 10> ones = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The version replaces the top four bits of the first random byte, FF to 7F, and the variant the
  // top two of the third, FF to BF.
  EXPECT_EQ(event_id_text(0x0123456789ABull, ones), "01234567-89ab-7fff-bfff-ffffffffffff");
  const std::array<std::uint8_t, 10> zeros{};
  EXPECT_EQ(event_id_text(0, zeros), "00000000-0000-7000-8000-000000000000");
  // Only the low 48 bits of the time are kept.
  EXPECT_EQ(event_id_text(0xFFFF000000000001ull, zeros).substr(0, 13), "00000000-0001");
}

TEST(EventId, FreshIdsOfOneMillisecondDiffer) {
  auto a = new_event_id(1767225600000);
  auto b = new_event_id(1767225600000);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  // 1767225600000 is 0x019b76daa800, hence the fixed prefix.
  EXPECT_TRUE(std::regex_match(*a, std::regex("019b76da-a800-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << *a;
}

}  // namespace
}  // namespace zuvek::watch
