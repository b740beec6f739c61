#include "json/plain_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvek::json {
namespace {

// The block-at-a-time scan must stop exactly where the byte-by-byte rule does, for every byte
// value at every position of a block and across the blocks' ends.
TEST(PlainBytes, StopsAtTheFirstQuoteBackslashOrControlByteWhereverItStands) {
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    for (std::size_t at = 0; at < 39; ++at) {
      std::string text(41, 'a');
      text[at] = static_cast<char>(c);
      for (std::size_t from = 0; from <= at; ++from) {
        const std::size_t expected = is_plain_string_byte(c) ? text.size() : at;
        ASSERT_EQ(end_of_plain_bytes(text, from), expected) << "byte " << value << " at " << at << " from " << from;
      }
    }
  }
}

TEST(PlainBytes, EndsAtTheTextsEnd) {
  EXPECT_EQ(end_of_plain_bytes("", 0), 0u);
  EXPECT_EQ(end_of_plain_bytes("abc", 3), 3u);
  EXPECT_EQ(end_of_plain_bytes("\xC3\xA9\x7F~ ", 0), 5u);
}

}  // namespace
}  // namespace zuvek::json
