#include "watch/one_line.h"

#include <gtest/gtest.h>

namespace zuvek::watch {
namespace {

TEST(FlattenControlCharsTest, OneLineWithoutControls) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\tb\x07" "c\n", "a bc "},
      {"zuvek error: x\r\nzuvek error: forged", "zuvek error: x  zuvek error: forged"},
      {"esc\x1b[2Jdel\x7f", "esc[2Jdel"},
      {"c1\xc2\x85\xc2\x9b" "end", "c1end"},            // U+0085 and U+009B are dropped
      {"bad\xff" "byte", "bad\xef\xbf\xbd" "byte"},     // invalid UTF-8 becomes U+FFFD
      {"caf\xc3\xa9 \xe2\x80\xae", "caf\xc3\xa9 \xe2\x80\xae"},  // other code points stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(flatten_control_chars(c.in), c.out);
  }
}

TEST(NoticeTextTest, CutAt512BytesOnACharacterBoundary) {
  EXPECT_EQ(notice_text(std::string(600, 'x')), std::string(512, 'x'));
  // 511 ASCII bytes and then a two-byte character: the character does not fit and goes whole.
  const std::string text = std::string(511, 'a') + "\xc3\xa9" + "tail";
  EXPECT_EQ(notice_text(text), std::string(511, 'a'));
  EXPECT_EQ(notice_text("short\nline"), "short line");
}

}  // namespace
}  // namespace zuvek::watch
