#include "crypto/base64.h"

#include <gtest/gtest.h>

#include "crypto/digest.h"

namespace zuvek::crypto {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  auto span = as_bytes(text);
  return {span.begin(), span.end()};
}

TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(as_bytes(plain)), encoded);
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(*decoded, bytes_of(plain));
  }
  const std::vector<std::uint8_t> high = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64_encode(high), "+/+/");
  EXPECT_EQ(base64_decode("+/+/"), high);
}

TEST(Base64, RefusesEveryNonCanonicalText) {
  const std::string_view refused[] = {
      "Zg",        // padding missing
      "Zg=",       // padding incomplete
      "Zm8",       // padding missing
      "Z===",      // a last group of a single symbol
      "====",      // padding alone
      "Zg==Zm8=",  // padding inside the text
      "Zm=v",      // padding inside a group
      "Zm9v\nYmFy",
      "Zm9v YmFy",
      " Zm9v",
      "Zm9v\r\n",
      "-_-_",      // the URL-safe alphabet
      "Zh==",      // unused bits of the last symbol set (4 bits)
      "Zm9=",      // unused bits of the last symbol set (2 bits)
      "Zm8==",
  };
  for (std::string_view text : refused) EXPECT_FALSE(base64_decode(text)) << text;
  EXPECT_FALSE(base64_decode(std::string_view("Zm9v\0YmF", 8)));
}

}  // namespace
}  // namespace zuvek::crypto
