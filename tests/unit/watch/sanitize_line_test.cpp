#include "watch/sanitize_line.h"

#include <gtest/gtest.h>

namespace zuvek::watch {
namespace {

struct LineCase {
  std::string input;
  std::size_t cap;
  std::string output;
  bool truncated;
};

TEST(SanitizeLine, ControlsBecomeSpacesOrGoAndTheCutKeepsWholeCharacters) {
  const std::string e_acute = "\xC3\xA9";
  const std::vector<LineCase> cases = {
      {"a\tb\x07" "c\n", 100, "a bc ", false},
      {"x\r\ny\x7F\xC2\x85z", 100, "x  yz", false},  // DEL and the C1 control NEL dropped
      {std::string(512, 's'), 512, std::string(512, 's'), false},
      {std::string(513, 's'), 512, std::string(512, 's'), true},
      {std::string(510, 's') + std::string(10, '\t'), 512, std::string(510, 's') + "  ", true},
      // 515 bytes with five BEL: 510 remain, nothing cut, but the input was over the cap.
      {std::string(510, 's') + std::string(5, '\x07'), 512, std::string(510, 's'), true},
      {std::string(253, 'a') + e_acute, 254, std::string(253, 'a'), true},
      {e_acute, 1, "", true},
  };
  for (const LineCase& c : cases) {
    const SanitizedLine line = sanitize_line(c.input, c.cap);
    EXPECT_EQ(line.text, c.output) << c.input;
    EXPECT_EQ(line.truncated, c.truncated) << c.input;
    EXPECT_EQ(line.input_bytes, c.input.size());
    EXPECT_EQ(line.output_bytes, c.output.size());
  }
}

TEST(BodyExcerpt, KeepsTabsAndLineFeedsDropsCarriageReturnsAndCutsAt512) {
  EXPECT_EQ(body_excerpt("one\r\ntwo\tthree\x01").text.view(), "one\ntwo\tthree");
  const BodyExcerpt whole = body_excerpt(std::string(512, 'b'));
  EXPECT_EQ(whole.text.size(), 512u);
  EXPECT_FALSE(whole.truncated);
  // 513 bytes with one CR: 512 remain, yet the body was longer than an excerpt can be.
  const BodyExcerpt cr = body_excerpt(std::string(256, 'b') + "\r" + std::string(256, 'b'));
  EXPECT_EQ(cr.text.size(), 512u);
  EXPECT_TRUE(cr.truncated);
  const BodyExcerpt wide = body_excerpt(std::string(511, 'b') + "\xE2\x82\xAC");
  EXPECT_EQ(wide.text.view(), std::string(511, 'b'));
  EXPECT_TRUE(wide.truncated);
}

}  // namespace
}  // namespace zuvek::watch
