/*
 * Checks hex encoding and decoding, running the plain and the secret-holding variants on the same
 * inputs so that both accept the same texts and report the same errors.
 */
#include "crypto/hex.h"

#include <gtest/gtest.h>

namespace zuvek::crypto {
namespace {

// Gives the encoders a vector to read from, since a braced list cannot be passed to them as bytes
// directly.
std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> list) { return list; }

TEST(Hex, EncodesLowercaseHighHalfFirst) {
  EXPECT_EQ(hex_encode(bytes({0x00, 0x0f, 0xa5, 0xff})), "000fa5ff");
  EXPECT_EQ(hex_encode({}), "");
  EXPECT_EQ(hex_encode_secret(bytes({0xab, 0x01})).view(), "ab01");
}

TEST(Hex, DecodesEitherCaseAndRefusesAnythingElse) {
  struct Case { std::string_view text; std::vector<std::uint8_t> decoded; std::string_view error; };
  // The length is checked before the digits, so " 00" is reported as odd and only " 000" as a bad
  // digit at position 0. Lengths and positions count bytes: "0" followed by a two-byte UTF-8
  // letter is three bytes, hence odd.
  const Case cases[] = {
      {"", {}, ""},
      {"00ff7A", {0x00, 0xff, 0x7a}, ""},
      {"DeadBEEF", {0xde, 0xad, 0xbe, 0xef}, ""},
      {"abc", {}, "odd number of hex digits"},
      {"0g", {}, "invalid hex digit at position 1"},
      {" 00", {}, "odd number of hex digits"},
      {" 000", {}, "invalid hex digit at position 0"},
      {"00 ", {}, "odd number of hex digits"},
      {"0x00", {}, "invalid hex digit at position 1"},
      {"+1", {}, "invalid hex digit at position 0"},
      {"00\n0", {}, "invalid hex digit at position 2"},
      {"0\xc3\xa9", {}, "odd number of hex digits"},
      {"00\xc3\xa9", {}, "invalid hex digit at position 2"},
  };
  for (const auto& c : cases) {
    auto plain = hex_decode(c.text);
    auto secret = hex_decode_secret(c.text);
    // An empty error text marks a case that must decode.
    if (c.error.empty()) {
      ASSERT_TRUE(plain) << c.text;
      ASSERT_TRUE(secret) << c.text;
      EXPECT_EQ(*plain, c.decoded) << c.text;
      // The form with four iterators also compares the lengths, so extra or missing bytes fail.
      EXPECT_TRUE(std::equal(secret->span().begin(), secret->span().end(), c.decoded.begin(), c.decoded.end()));
    } else {
      ASSERT_FALSE(plain) << c.text;
      ASSERT_FALSE(secret) << c.text;
      EXPECT_EQ(plain.error().message(), c.error) << c.text;
      EXPECT_EQ(secret.error().message(), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace zuvek::crypto
