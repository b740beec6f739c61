#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvek {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesMalformedSequences) {
  struct Case { std::string_view bytes; bool valid; };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9", true},                 // é
      {"\xE2\x80\x94", true},             // em dash
      {"\xF0\x9F\x98\x80", true},         // emoji
      {"\xC0\xAF", false},                // overlong
      {"\xE0\x80\xAF", false},            // overlong
      {"\xED\xA0\x80", false},            // surrogate
      {"\xF4\x90\x80\x80", false},        // beyond U+10FFFF
      {"\xC3", false},                    // truncated
      {"\x80", false},                    // stray continuation
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

// Plain ASCII is skipped a word at a time: a sequence anywhere around a word's edge is still
// checked whole.
TEST(Utf8, ChecksSequencesAtEveryOffsetOfALongText) {
  const std::string_view sequences[] = {"\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x98\x80", "\xC3", "\x80", "\xED\xA0\x80"};
  for (std::string_view sequence : sequences) {
    const bool valid = is_valid_utf8(sequence);
    for (std::size_t at = 0; at < 18; ++at) {
      std::string text(24, 'a');
      text.replace(at, sequence.size(), sequence);
      EXPECT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(sequence) << " at " << at;
    }
  }
}

TEST(Utf8, FirstCharsCutsAtCharacterBoundaries) {
  EXPECT_EQ(first_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(first_chars("abc", 5), "abc");
  EXPECT_EQ(char_count("h\xC3\xA9llo"), 5u);
}

}  // namespace
}  // namespace zuvek
