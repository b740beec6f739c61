#include "base/text.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

TEST(Text, TrimRemovesEveryUnicodeWhiteSpaceCharacterAtBothEndsOnly) {
  struct Case { std::string_view input; std::string_view trimmed; };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\xC2\x85x\xC2\xA0", "x"},                    // U+0085, U+00A0
      {"\xE1\x9A\x80x\xE2\x80\x80", "x"},            // U+1680, U+2000
      {"\xE2\x80\x8Ax\xE2\x80\xA8", "x"},            // U+200A, U+2028
      {"\xE2\x80\xA9x\xE2\x80\xAF", "x"},            // U+2029, U+202F
      {"\xE2\x81\x9Fx\xE3\x80\x80", "x"},            // U+205F, U+3000
      {"a\xE3\x80\x80" "b", "a\xE3\x80\x80" "b"},    // inside: kept
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is no White_Space
      {"\xC2\xA0\xC2", "\xC2"},                      // a broken sequence stays
      {"\x1Fx", "\x1Fx"},                            // other controls are not space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_whitespace(c.input), c.trimmed) << testing::PrintToString(c.input);
}

TEST(Text, LowercasingFoldsAsciiLettersAlone) {
  EXPECT_EQ(ascii_lowercase("AbC-XYZ@Example.COM"), "abc-xyz@example.com");
  EXPECT_EQ(ascii_lowercase("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // É stays
  EXPECT_EQ(trim_and_lowercase(" \xC2\xA0 Bob@X.Y\t"), "bob@x.y");
}

TEST(Text, ControlAndBidiCharactersAreFound) {
  struct Case { std::string_view text; bool found; };
  const Case cases[] = {
      {"", false},
      {"plain role 42 ~", false},
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", false},  // é, em dash, emoji
      {"a\nb", true},
      {"\t", true},
      {std::string_view("a\0b", 3), true},
      {"\x1B[31m", true},
      {"\x7F", true},
      {"\xC2\x80", true},                 // U+0080
      {"\xC2\x9F", true},                 // U+009F
      {"\xC2\xA0", false},                // U+00A0
      {"\xE2\x80\x8D", false},            // U+200D
      {"\xE2\x80\x8E", true},             // U+200E
      {"\xE2\x80\x8F", true},             // U+200F
      {"\xE2\x80\xA9", false},            // U+2029
      {"\xE2\x80\xAA", true},             // U+202A
      {"\xE2\x80\xAE", true},             // U+202E
      {"\xE2\x80\xAF", false},            // U+202F
      {"\xE2\x81\xA5", false},            // U+2065
      {"\xE2\x81\xA6", true},             // U+2066
      {"\xE2\x81\xA9", true},             // U+2069
      {"\xE2\x81\xAA", false},            // U+206A
  };
  for (const auto& c : cases) EXPECT_EQ(has_control_or_bidi(c.text), c.found) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace zuvek
