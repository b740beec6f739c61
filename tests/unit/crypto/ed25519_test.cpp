/*
 * Checks key derivation, signing and verification of Ed25519 with keys and signatures in text
 * form. Published vectors cover the whole path from seed to verified signature. A fixture built on
 * one of them then varies the text form, the message and the signature digits. Finally a vector
 * file covers unusual keys and signatures, where the verdict has to agree in both directions.
 */
#include "crypto/ed25519.h"

#include <gtest/gtest.h>

#include "crypto/digest.h"
#include "crypto/hex.h"
#include "vectors.h"

namespace zuvek::crypto {
namespace {

std::vector<std::uint8_t> unhex(std::string_view text) { return hex_decode(text).value(); }

struct Rfc8032Case {
  std::string_view seed;
  std::string_view pubkey;
  std::string_view message;
  std::string_view signature;
};

// RFC 8032 section 7.1, tests 1 to 3.
const Rfc8032Case kRfc8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519, MatchesTheRfc8032Vectors) {
  for (const auto& c : kRfc8032) {
    const auto seed = unhex(c.seed);
    const auto message = unhex(c.message);
    const Ed25519Identity identity = derive_ed25519_identity(Seed(seed.data(), 32));
    EXPECT_EQ(identity.pubkey_hex, c.pubkey);
    // The key id is the first 16 hex digits of the public key, that is its first 8 bytes.
    EXPECT_EQ(identity.key_id, c.pubkey.substr(0, 16));
    const std::string text = sign_ed25519(Seed(seed.data(), 32), message);
    EXPECT_EQ(text, "ed25519=" + std::string(c.signature));
    EXPECT_TRUE(verify_ed25519_hex(c.pubkey, message, text));
  }
}

class SignatureText : public testing::Test {
 protected:
  // Must stay declared before message and digits, whose initialisers read it. This case has a
  // two-byte message, so there is something to alter.
  const Rfc8032Case& vector = kRfc8032[2];
  std::vector<std::uint8_t> message = unhex(vector.message);
  std::string digits{vector.signature};
  std::string upper(std::string text) {
    // The cast to unsigned char matters: toupper is undefined for negative values other than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
};

TEST_F(SignatureText, AcceptsOnePrefixOrNoneAndEitherCase) {
  // The digits may be in either case, but the prefix has to be lowercase, as the first refused
  // text below shows.
  const std::string accepted[] = {"ed25519=" + digits, digits, "ed25519=" + upper(digits)};
  for (const auto& text : accepted) EXPECT_TRUE(verify_ed25519_hex(vector.pubkey, message, text)) << text;
  EXPECT_TRUE(verify_ed25519_hex(upper(std::string(vector.pubkey)), message, digits));
}

TEST_F(SignatureText, RefusesMalformedTextsAndKeys) {
  const std::string refused[] = {
      "ED25519=" + digits,
      "ed25519=ed25519=" + digits,
      " ed25519=" + digits,
      "ed25519=" + digits + " ",
      "ed25519=" + digits.substr(1),             // 127 digits
      "ed25519=" + digits + "0",                 // 129 digits
      "ed25519=" + digits.substr(2),             // 63 bytes
      "ed25519=" + digits + "00",                // 65 bytes
      "ed25519:" + digits,
      "",
  };
  for (const auto& text : refused) EXPECT_FALSE(verify_ed25519_hex(vector.pubkey, message, text)) << text;
  const std::string key(vector.pubkey);
  // In order: 62 digits, 66 digits, a leading space, 63 digits and no text, where a key is 64
  // digits. The signature itself is good, so the key text alone causes the refusal.
  const std::string bad_keys[] = {key.substr(2), key + "00", " " + key, key.substr(1), ""};
  for (const auto& k : bad_keys) EXPECT_FALSE(verify_ed25519_hex(k, message, digits)) << k;
}

TEST_F(SignatureText, RefusesAnyChangedMessageOrSignatureByte) {
  for (std::size_t i = 0; i < message.size(); ++i) {
    auto changed = message;
    changed[i] ^= 0x01;
    EXPECT_FALSE(verify_ed25519_hex(vector.pubkey, changed, digits));
  }
  EXPECT_FALSE(verify_ed25519_hex(vector.pubkey, as_bytes("longer"), digits));
  // Both ends of each half: digits 0 to 63 encode R and 64 to 127 encode S.
  for (std::size_t i : {0u, 63u, 64u, 127u}) {
    std::string changed = digits;
    // Always yields a different digit that is still valid hex, so the refusal comes from the
    // signature check and not from decoding.
    changed[i] = changed[i] == '0' ? '1' : '0';
    EXPECT_FALSE(verify_ed25519_hex(vector.pubkey, message, changed)) << i;
  }
}

}  // namespace
}  // namespace zuvek::crypto

namespace zuvek::crypto {
namespace {

// Identity, small-order and mixed-order keys, non-canonical key and R encodings, and S at and
// around the group order, from an independent implementation of the verification rule.
TEST(Ed25519, VerificationMatchesTheEdgeVectors) {
  const auto vectors = testing_vectors::load_vectors("ed25519_edges.txt");
  // Without this an empty file would let the loop pass with nothing checked.
  ASSERT_FALSE(vectors.empty());
  for (const auto& v : vectors) {
    const auto message = v.bytes("message");
    // Vectors not marked "1" must be refused, so a verifier that is too lenient fails just like
    // one that is too strict.
    EXPECT_EQ(verify_ed25519_hex(hex_encode(v.bytes("key")), message, "ed25519=" + hex_encode(v.bytes("signature"))),
              v.text("valid") == "1")
        << v.label;
  }
}

}  // namespace
}  // namespace zuvek::crypto
