/*
 * Pins the exact bytes that the signed_bytes functions produce, comparing them as hex. A
 * version-one example is written out in full, the optional blocks of later versions are checked at
 * the end of the string, and fixture vectors then run versions one to four through one switch. A
 * changed length, case rule or presence byte fails here.
 */
#include "crypto/signed_bytes.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"
#include "vectors.h"

namespace zuvek::crypto {
namespace {

std::string hex_of(const SecretBytes& bytes) { return hex_encode(bytes.span()); }

TEST(SignedBytes, WorkedExampleOfVersionOne) {
  // 18 prefix bytes, four fields each led by an 8-byte little-endian length, and an 8-byte
  // little-endian time: 18 + 10 + 10 + 11 + 10 + 8 = 67. The time 256 is 0x0100, hence 00 01
  // first.
  const SecretBytes bytes = signed_bytes_v1(" AB ", "Cd", " Hi", "ok", 256);
  EXPECT_EQ(bytes.size(), 67u);
  EXPECT_EQ(hex_of(bytes),
            "7a7576656b2d653265652d7369672d763100"
            "02000000000000006162"
            "02000000000000006364"
            "0300000000000000204869"
            "02000000000000006f6b"
            "0001000000000000");
  // Addresses are trimmed and lowercased, so " AB " and "ab" sign alike; the subject keeps its
  // leading space, so dropping it must change the bytes.
  EXPECT_EQ(hex_of(signed_bytes_v1("ab", "Cd", " Hi", "ok", 256)), hex_of(bytes));
  EXPECT_NE(hex_of(signed_bytes_v1(" AB ", "Cd", "Hi", "ok", 256)), hex_of(bytes));
  EXPECT_EQ(signed_bytes_v1("", "", "", "", 0).size(), 58u);
}

TEST(SignedBytes, OptionalBlocksAndTheBroadcastByte) {
  // Each absent optional is one zero byte: four in version three, six in version four.
  const std::string v3_none = hex_of(signed_bytes_v3("a", "b", "", "", 1, {}, {}, {}, {}));
  EXPECT_TRUE(v3_none.ends_with("0100000000000000" "00000000")) << v3_none;
  const std::string v4_none = hex_of(signed_bytes_v4("a", "b", "", "", 1, {}, {}, {}, {}, {}, {}));
  EXPECT_TRUE(v4_none.ends_with("0100000000000000" "000000000000")) << v4_none;
  // A present cc_to is 01, its length and the lowercased text; version two has no presence byte.
  EXPECT_TRUE(hex_of(signed_bytes_v3("a", "b", "", "", 1, "X", {}, {}, {})).ends_with("01010000000000000078000000"));
  EXPECT_TRUE(hex_of(signed_bytes_v2("a", "b", "", "", 1, "X")).ends_with("0100000000000000" "010000000000000078"));
  // An empty message_id is still present: 01 and a zero length, unlike the single 00 of an absent
  // one.
  EXPECT_TRUE(hex_of(signed_bytes_v3("a", "b", "", "", 1, {}, "", {}, {})).ends_with("00" "010000000000000000" "0000"));
  const auto broadcast = [](std::optional<bool> b) {
    // Skips 65 bytes, two hex digits each, which leaves just the broadcast byte.
    return hex_of(signed_bytes_v4("a", "b", "", "", 1, {}, {}, {}, {}, {}, b)).substr(2 * (18 + 9 + 9 + 8 + 8 + 8 + 5));
  };
  EXPECT_EQ(broadcast(std::nullopt), "00");
  EXPECT_EQ(broadcast(false), "01");
  EXPECT_EQ(broadcast(true), "02");
}

// Normalisation of every field in every version, against strings built independently.
TEST(SignedBytes, MatchTheFixtureVectors) {
  const auto vectors = testing_vectors::load_vectors("signed_bytes.txt");
  ASSERT_FALSE(vectors.empty());
  for (const auto& v : vectors) {
    // Keeps a missing key apart from an empty value, which encode differently.
    const auto opt = [&](const char* key) -> OptionalText {
      if (!v.has(key)) return std::nullopt;
      return std::string_view(v.text(key));
    };
    std::optional<bool> broadcast;
    if (v.has("broadcast")) broadcast = v.text("broadcast") == "1";
    const std::string &from = v.text("from"), &to = v.text("to"), &subject = v.text("subject"), &text = v.text("text");
    const std::uint64_t t = v.number("timestamp");
    SecretBytes bytes;
    switch (v.number("version")) {
      case 1: bytes = signed_bytes_v1(from, to, subject, text, t); break;
      case 2: bytes = signed_bytes_v2(from, to, subject, text, t, v.text("cc_to")); break;
      case 3: bytes = signed_bytes_v3(from, to, subject, text, t, opt("cc_to"), opt("message_id"), opt("in_reply_to"),
                                      opt("receipt")); break;
      default: bytes = signed_bytes_v4(from, to, subject, text, t, opt("cc_to"), opt("message_id"),
                                       opt("in_reply_to"), opt("receipt"), opt("next"), broadcast);
    }
    EXPECT_EQ(hex_of(bytes), hex_encode(v.bytes("expected"))) << v.label;
  }
}

}  // namespace
}  // namespace zuvek::crypto
