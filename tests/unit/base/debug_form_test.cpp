#include "base/debug_form.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

TEST(DebugQuoted, EscapesWhatWouldBreakOrHideInTheLine) {
  struct Case { std::string_view text; std::string_view quoted; };
  const Case cases[] = {
      {"ab\"cd", R"("ab\"cd")"},
      {"a\\b", R"("a\\b")"},
      {"line\nbreak\r\ttab", R"("line\nbreak\r\ttab")"},
      {std::string_view("nul\0x", 5), R"("nul\0x")"},
      {"it's", R"("it's")"},
      {"bell\x07 esc\x1B del\x7F", R"("bell\u{7} esc\u{1b} del\u{7f}")"},
      {"c1\xC2\x85", R"("c1\u{85}")"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      // Bidirectional overrides and marks, zero-width and format characters.
      {"a\xE2\x80\xAE" "b\xE2\x81\xA6" "c\xE2\x80\x8F", R"("a\u{202e}b\u{2066}c\u{200f}")"},
      {"zw\xE2\x80\x8B" "bom\xEF\xBB\xBF", R"("zw\u{200b}bom\u{feff}")"},
      // A combining mark, private use, unassigned, non-breaking and line separator.
      {"e\xCC\x81", R"("e\u{301}")"},
      {"\xEE\x80\x80", R"("\u{e000}")"},
      {"\xF3\xA0\x80\x80", R"("\u{e0000}")"},
      {"\xC2\xA0|\xE2\x80\xA8", R"("\u{a0}|\u{2028}")"},
      // Bytes that are not UTF-8.
      {"bad\xFF\xC3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.text), c.quoted) << testing::PrintToString(c.text);
}

TEST(DebugForm, EachErrorKindHasItsOwnShape) {
  EXPECT_EQ(debug_form(Error("no \"x\"")), R"("no \"x\"")");
  EXPECT_EQ(debug_form(Error(JsonFailure{"expected value", 1, 3})), R"(Error("expected value", line: 1, column: 3))");
  EXPECT_EQ(debug_form(Error(CurlFailure{7, "Failed to connect"})), R"(CurlFailure(Some(7), "Failed to connect"))");
  EXPECT_EQ(debug_form(Error(CurlFailure{std::nullopt, "killed\n"})), R"(CurlFailure(None, "killed\n"))");
  EXPECT_EQ(debug_form(Error(OsFailure{2, "NotFound", "No such file or directory"})),
            R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })");
  EXPECT_EQ(debug_form(Error(OsFailure{0, "TimedOut", "read timed out"})),
            R"(Custom { kind: TimedOut, error: "read timed out" })");
}

TEST(PrintableTable, RangesAreSortedAndDisjoint) {
  ASSERT_GT(kUnprintableRangeCount, 0u);
  for (std::size_t i = 0; i < kUnprintableRangeCount; ++i) {
    EXPECT_LE(kUnprintableRanges[i].first, kUnprintableRanges[i].last);
    if (i > 0) {
      EXPECT_LT(kUnprintableRanges[i - 1].last + 1, kUnprintableRanges[i].first) << i;
    }
  }
  EXPECT_TRUE(is_printable(' '));
  EXPECT_TRUE(is_printable(U'\u00e9'));
  EXPECT_FALSE(is_printable(0x10FFFF));
}

}  // namespace
}  // namespace zuvek
