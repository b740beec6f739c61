/*
 * Checks X25519 against published vectors, for key agreement from both sides and for public keys
 * of low order. The combined agreement call must give the same public key and secret as the
 * separate calls.
 */
#include "crypto/x25519.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"

namespace zuvek::crypto {
namespace {

// The text must decode to at most 32 bytes; a shorter one leaves zeros at the end.
std::array<std::uint8_t, 32> key(std::string_view text) {
  std::array<std::uint8_t, 32> out{};
  const auto bytes = hex_decode(text).value();
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

TEST(X25519, MatchesTheRfc7748Vectors) {
  struct Case { std::string_view scalar, u, out; };
  const Case cases[] = {
      {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
       "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
       "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
      {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
       "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
       "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
  };
  // The inputs go in raw, so x25519 itself must clamp the scalar: the first one begins with a5,
  // which becomes a0. The second u ends in 93, whose top bit is ignored, so it counts as 13.
  for (const auto& c : cases) EXPECT_EQ(hex_encode(x25519(key(c.scalar), key(c.u)).span()), c.out);

  const auto alice = key("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const auto bob = key("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  EXPECT_EQ(hex_encode(x25519_public_key(alice)), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(hex_encode(x25519_public_key(bob)), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  const std::string shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
  // Either private key with the other side's public key must reach the same secret.
  EXPECT_EQ(hex_encode(x25519(alice, x25519_public_key(bob)).span()), shared);
  EXPECT_EQ(hex_encode(x25519(bob, x25519_public_key(alice)).span()), shared);

  const X25519Agreement agreement = x25519_agreement(alice, x25519_public_key(bob));
  EXPECT_EQ(hex_encode(agreement.own_public), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(hex_encode(agreement.shared.span()), shared);
}

TEST(X25519, LowOrderPublicKeysGiveTheZeroSecret) {
  const auto alice = key("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  // A clamped scalar is a multiple of eight, and these points have an order that divides eight, so
  // the product is always zero.
  const std::string_view low_order[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1
  };
  for (auto u : low_order) {
    const SecretBytes shared = x25519(alice, key(u));
    // The outcome is a full 32 zero bytes, not an empty buffer, so callers can detect it with
    // is_all_zero.
    EXPECT_EQ(shared.size(), 32u) << u;
    EXPECT_TRUE(is_all_zero(shared.span())) << u;
  }
  // An ordinary public key as a control, so that is_all_zero can't pass by always being true.
  EXPECT_FALSE(is_all_zero(x25519(alice, x25519_public_key(alice)).span()));
}

}  // namespace
}  // namespace zuvek::crypto
