/*
 * Checks the text helpers beneath reply reading: replacing bytes that are not UTF-8, naming the
 * first such fault, parsing unsigned numbers up to a given maximum and splitting text into words.
 * Each test runs its inputs straight through the helpers and compares exact bytes or error texts.
 */
#include "client/reply_text.h"

#include <gtest/gtest.h>

namespace zuvek::client {
namespace {

TEST(ReplyText, LossyDecodingReplacesEachInvalidSequenceOnce) {
  struct Case { std::string in; std::string out; };
  // Bytes that begin a valid sequence are replaced together, so E2 82 before x gives one mark. A0
  // cannot follow ED, so that surrogate's three bytes give three. Literals are split after an
  // escape where the next letter, such as b, would be taken as another hex digit.
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},          // a cut three-byte sequence is one fault
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},              // incomplete at the end
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate: each byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong
      {"", ""},
      {std::string(300, '\xFF'), [] { std::string all; for (int i = 0; i < 300; ++i) all += "\xEF\xBF\xBD"; return all; }()},
      {"\xFFok\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82\xC3\xA9\xC3", "\xEF\xBF\xBDok\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(utf8_lossy_secret(c.in).view(), c.out) << c.in;
    // The result can outgrow the input: 300 bad bytes become 900, so the in-place form must be
    // able to enlarge its string.
    SecretString in_place(c.in);
    utf8_lossy_in_place(in_place);
    EXPECT_EQ(in_place.view(), c.out) << c.in;
  }
}

TEST(ReplyText, DecoderErrorsNameTheFirstFault) {
  struct Case { std::string in; const char* error; };
  // A sequence broken by a wrong byte is invalid and its length is given; one cut off by the end
  // of the text is incomplete.
  const Case cases[] = {
      {"ok \xC3\xA9", ""},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"x\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 1"},
  };
  for (const auto& c : cases) {
    const auto error = utf8_error(c.in);
    EXPECT_EQ(error ? error->message() : "", c.error) << c.in;
  }
}

TEST(ReplyText, UnsignedNumbersWithTheParserTexts) {
  struct Case { const char* in; std::uint64_t max; std::uint64_t value; const char* error; };
  // The maximum itself is allowed. Digits are taken from the left, so 99999x passes 65535 at its
  // fifth digit, before the x is reached. A lone plus is a bad digit, not an empty text.
  const Case cases[] = {
      {"204", 65535, 204, ""},
      {"+204", 65535, 204, ""},
      {"65535", 65535, 65535, ""},
      {"65536", 65535, 0, "number too large to fit in target type"},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX, ""},
      {"18446744073709551616", UINT64_MAX, 0, "number too large to fit in target type"},
      {"", 65535, 0, "cannot parse integer from empty string"},
      {"+", 65535, 0, "invalid digit found in string"},
      {"-1", 65535, 0, "invalid digit found in string"},
      {"2 0", 65535, 0, "invalid digit found in string"},
      {"abc", 65535, 0, "invalid digit found in string"},
      {"99999x", 65535, 0, "number too large to fit in target type"},  // the first fault wins
  };
  for (const auto& c : cases) {
    const auto value = parse_unsigned(c.in, c.max);
    EXPECT_EQ(value ? "" : value.error().message(), c.error) << c.in;
    if (value) {
      EXPECT_EQ(*value, c.value) << c.in;
    }
  }
}

TEST(ReplyText, WordsSplitAtUnicodeWhiteSpace) {
  // The no-break space (C2 A0) and the ideographic space (E3 80 80) separate words just as blanks
  // and tabs do.
  const auto words = split_whitespace("  HTTP/1.1\t200\xC2\xA0OK\xE3\x80\x80 x ");
  EXPECT_EQ(words, (std::vector<std::string_view>{"HTTP/1.1", "200", "OK", "x"}));
  EXPECT_TRUE(split_whitespace(" \t ").empty());
  // The limit drops later words instead of joining them to the last one, and fewer words than the
  // limit are fine.
  EXPECT_EQ(split_whitespace("  HTTP/1.1\t200\xC2\xA0OK", 2), (std::vector<std::string_view>{"HTTP/1.1", "200"}));
  // A byte that is not UTF-8 is no white space and stays inside its word.
  EXPECT_EQ(split_whitespace("HTTP/1.1 2\xFF" "0 OK", 2), (std::vector<std::string_view>{"HTTP/1.1", "2\xFF" "0"}));
  EXPECT_EQ(split_whitespace("HTTP/1.1  ", 2), (std::vector<std::string_view>{"HTTP/1.1"}));
}

}  // namespace
}  // namespace zuvek::client
