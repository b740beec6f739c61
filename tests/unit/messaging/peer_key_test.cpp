#include "messaging/peer_key.h"

#include <gtest/gtest.h>

namespace zuvek::messaging {
namespace {

std::string verdict_text(std::string_view key) {
  const CheckedKey checked = check_peer_key(key);
  if (checked.verdict == KeyVerdict::Usable) return "usable";
  return peer_key_error(checked, "wrong length").message();
}

TEST(PeerKey, FormAndOrderBeforeUse) {
  // A real X25519 public key (RFC 7748's Alice).
  const std::string good = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
  EXPECT_EQ(verdict_text(good), "usable");
  EXPECT_EQ(verdict_text(" " + good + "\n"), "usable");
  EXPECT_EQ(verdict_text("8520F0098930A754748B7DDCB43EF75A0DBF3A0D26381AF4EBA4A98EAA9B4E6A"), "usable");
  EXPECT_EQ(verdict_text(good.substr(2)), "wrong length");
  EXPECT_EQ(verdict_text(good + "00"), "wrong length");
  EXPECT_EQ(verdict_text(good.substr(1)), "Odd number of digits");
  EXPECT_EQ(verdict_text("0g" + good.substr(2)), "Invalid character 'g' at position 1");
  for (const std::string& low : {std::string(64, '0'), "01" + std::string(62, '0'),
                                std::string("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"),
                                std::string("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")}) {
    EXPECT_EQ(verdict_text(low), "encryption failed") << low;
  }
}

TEST(PeerKey, SigningSeed) {
  auto seed = decode_signing_seed(std::string(64, 'a'));
  ASSERT_TRUE(seed);
  EXPECT_EQ(seed->size(), 32u);
  EXPECT_EQ((*seed)[0], 0xaa);
  EXPECT_EQ(decode_signing_seed(std::string(62, 'a')).error().message(), "invalid local privkey");
  EXPECT_EQ(decode_signing_seed(" " + std::string(63, 'a')).error().message(), "Invalid character ' ' at position 0");
}

}  // namespace
}  // namespace zuvek::messaging
