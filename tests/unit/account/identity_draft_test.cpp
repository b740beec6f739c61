#include "account/identity_draft.h"

#include <gtest/gtest.h>

namespace zuvek::account {
namespace {

TEST(IdentityDraft, PlaceholderEntryIgnoresAddressLiteralsAndLocalhost) {
  struct Case {
    std::optional<std::string> host;
    std::string entry;
  };
  const Case cases[] = {
      {std::nullopt, "@mail.zuvek.example"},
      {"localhost", "@mail.zuvek.example"},
      {"127.0.0.1", "@mail.zuvek.example"},
      {"::1", "@mail.zuvek.example"},
      {"2001:db8::8a2e:370:7334", "@mail.zuvek.example"},
      {"::ffff:192.0.2.1", "@mail.zuvek.example"},
      {"LOCALHOST", "@LOCALHOST"},
      {"localhost.", "@localhost."},
      {"[::1]", "@[::1]"},
      {"1.2.3", "@1.2.3"},
      {"01.2.3.4", "@01.2.3.4"},
      {"1.2.3.256", "@1.2.3.256"},
      {"1:2:3:4:5:6:7:8:9", "@1:2:3:4:5:6:7:8:9"},
      {"mail.example.net", "@mail.example.net"},
      {"", "@"},
  };
  for (const Case& c : cases) EXPECT_EQ(draft_allow_entry(c.host), c.entry) << testing::PrintToString(c.host);
}

TEST(IdentityDraft, FreshKeysAndModeFollowTheCredentials) {
  auto api = new_identity_draft(true, false, "bot");
  auto pro = new_identity_draft(false, true, "bot");
  auto anon = new_identity_draft(false, false, "bot");
  ASSERT_TRUE(api && pro && anon);
  EXPECT_EQ(api->reg_auth_mode, "api_key");
  EXPECT_EQ(pro->reg_auth_mode, std::nullopt);
  EXPECT_EQ(anon->reg_auth_mode, "anonymous");
  EXPECT_EQ(anon->prefix, "bot");
  EXPECT_EQ(anon->privkey_hex.size(), 64u);
  EXPECT_EQ(anon->pubkey_hex.size(), 64u);
  ASSERT_TRUE(anon->ed25519_pubkey_hex && anon->key_id);
  EXPECT_EQ(*anon->key_id, anon->ed25519_pubkey_hex->substr(0, 16));
  EXPECT_NE(api->privkey_hex.view(), anon->privkey_hex.view());
  EXPECT_FALSE(anon->id || anon->email || anon->token || anon->ticket);
}

}  // namespace
}  // namespace zuvek::account
