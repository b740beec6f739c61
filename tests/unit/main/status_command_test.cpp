#include "main/status_command.h"

#include <gtest/gtest.h>

namespace zuvek::cli {
namespace {

store::LocalIdentity pending_identity() {
  store::LocalIdentity identity;
  identity.prefix = "agent";
  identity.privkey_hex = SecretString("aa11");
  identity.pubkey_hex = "bb22";
  identity.ticket = "tkt_1";
  identity.reg_auth_mode = "api_key";
  identity.pending_team_only = true;
  identity.pending_team_role = "lead";
  identity.pending_team_card = store::TeamCardPatch{.role = "lead"};
  return identity;
}

TEST(StatusObject, PendingIdentityShowsItsTicketAndNullsOnly) {
  EXPECT_EQ(render_status(pending_identity(), false).view(),
            "{\n"
            "  \"allow_list\": null,\n"
            "  \"ed25519_pubkey_hex\": null,\n"
            "  \"email\": null,\n"
            "  \"key_id\": null,\n"
            "  \"prefix\": \"agent\",\n"
            "  \"privkey_hex\": \"<redacted: pass --reveal to show>\",\n"
            "  \"pubkey_hex\": \"bb22\",\n"
            "  \"ticket\": \"tkt_1\",\n"
            "  \"token\": null\n"
            "}");
}

TEST(StatusObject, ReadyIdentityMasksBothSecretsUnlessRevealed) {
  store::LocalIdentity identity = pending_identity();
  identity.ticket.reset();
  identity.id = 7;
  identity.email = "agent-t7@mail.zuvek.example";
  identity.token = SecretString("tok_secret");
  identity.key_id = "0123456789abcdef";
  identity.ed25519_pubkey_hex = "cc33";
  identity.allow_list = std::vector<std::string>{"@mail.zuvek.example", "@team"};
  const std::string masked(render_status(identity, false).view());
  EXPECT_EQ(masked,
            "{\n"
            "  \"allow_list\": [\n"
            "    \"@mail.zuvek.example\",\n"
            "    \"@team\"\n"
            "  ],\n"
            "  \"ed25519_pubkey_hex\": \"cc33\",\n"
            "  \"email\": \"agent-t7@mail.zuvek.example\",\n"
            "  \"key_id\": \"0123456789abcdef\",\n"
            "  \"prefix\": \"agent\",\n"
            "  \"privkey_hex\": \"<redacted: pass --reveal to show>\",\n"
            "  \"pubkey_hex\": \"bb22\",\n"
            "  \"token\": \"<redacted: pass --reveal to show>\"\n"
            "}");
  const std::string revealed(render_status(identity, true).view());
  EXPECT_NE(revealed.find("\"privkey_hex\": \"aa11\""), std::string::npos);
  EXPECT_NE(revealed.find("\"token\": \"tok_secret\""), std::string::npos);
  for (std::string_view hidden : {"\"id\"", "reg_auth_mode", "pending_team", "lead"}) {
    EXPECT_EQ(revealed.find(hidden), std::string::npos) << hidden;
  }
  identity.allow_list = std::vector<std::string>{};
  EXPECT_NE(render_status(identity, false).view().find("\"allow_list\": [],"), std::string::npos);
}

}  // namespace
}  // namespace zuvek::cli
