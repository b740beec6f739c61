/*
 * Checks authenticated encryption against a published vector, then checks that opening fails once
 * the ciphertext, tag, nonce or associated data differ. The fixture holds the inputs of that
 * vector, and GoogleTest builds it afresh for each test.
 */
#include "crypto/aead.h"

#include <gtest/gtest.h>

#include "crypto/digest.h"
#include "crypto/hex.h"

namespace zuvek::crypto {
namespace {

// For well-formed constants only, since the decoding result is unwrapped without a check.
std::vector<std::uint8_t> unhex(std::string_view text) { return hex_decode(text).value(); }

// RFC 8439 section 2.8.2.
class Rfc8439 : public testing::Test {
 protected:
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 12> nonce{0x07, 0x00, 0x00, 0x00, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
  std::vector<std::uint8_t> aad = unhex("50515253c0c1c2c3c4c5c6c7");
  std::string_view plaintext =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
  // The ciphertext, as long as the plaintext, followed by the tag in the last 32 digits.
  std::string sealed_hex =
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e060b29"
      "05d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b"
      "6116"
      "1ae10b594f09e26a7e902ecbd0600691";
  void SetUp() override {
    // Fills the key with the bytes 0x80 to 0x9F.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x80 + i);
  }
};

TEST_F(Rfc8439, SealsAndOpensTheVector) {
  const auto sealed = aead_seal(key, nonce, aad, as_bytes(plaintext));
  ASSERT_TRUE(sealed);
  EXPECT_EQ(hex_encode(*sealed), sealed_hex);
  // Opens the published bytes, not the output of the seal above, so opening is tested on its own.
  const auto opened = aead_open(key, nonce, aad, unhex(sealed_hex));
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->span().begin(), opened->span().end()), plaintext);
}

TEST_F(Rfc8439, RefusesAnyChangeAndShortInput) {
  const auto sealed = unhex(sealed_hex);
  // The first and last ciphertext bytes, then the first and last bytes of the 16-byte tag.
  for (std::size_t i : {std::size_t{0}, sealed.size() - 17, sealed.size() - 16, sealed.size() - 1}) {
    auto changed = sealed;
    changed[i] ^= 0x01;
    EXPECT_FALSE(aead_open(key, nonce, aad, changed)) << i;
  }
  auto other_nonce = nonce;
  other_nonce[11] ^= 0x01;
  EXPECT_FALSE(aead_open(key, other_nonce, aad, sealed));
  EXPECT_FALSE(aead_open(key, nonce, as_bytes("other"), sealed));
  EXPECT_FALSE(aead_open(key, nonce, {}, sealed));
  // Input shorter than the tag cannot hold one and must be refused, not read past its end.
  for (std::size_t n : {0u, 1u, 15u}) EXPECT_FALSE(aead_open(key, nonce, aad, std::span(sealed).first(n))) << n;
}

TEST_F(Rfc8439, EmptyPlaintextIsTheTagAlone) {
  const auto sealed = aead_seal(key, nonce, {}, {});
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->size(), 16u);
  const auto opened = aead_open(key, nonce, {}, *sealed);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

}  // namespace
}  // namespace zuvek::crypto
