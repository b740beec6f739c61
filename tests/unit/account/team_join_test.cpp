#include "account/team_join.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace zuvek::account {
namespace {

TEST(TeamJoin, BodyMergesKeyAndFlagIntoTheSortedCard) {
  TeamCardPatch card;
  card.host_tag = "lab1";
  card.set_attrs = std::map<std::string, std::string>{{"ver", "0.10.5-beta"}};
  card.clear_attrs = true;
  EXPECT_EQ(join_request_body(card, " zuvek_ak_k \n", true).view(),
            R"({"api_key":"zuvek_ak_k","clear_attrs":true,"host_tag":"lab1","set_attrs":{"ver":"0.10.5-beta"},)"
            R"("team_only":true})");
  EXPECT_EQ(join_request_body(TeamCardPatch{}, "k", false).view(), R"({"api_key":"k","team_only":false})");
  TeamCardPatch late;
  late.unset_attrs = std::vector<std::string>{"x"};
  EXPECT_EQ(join_request_body(late, "k", false).view(), R"({"api_key":"k","team_only":false,"unset_attrs":["x"]})");
}

TEST(TeamJoin, WhitelistTakesStringItemsOfAnArrayOnly) {
  struct Case {
    std::string reply;
    std::optional<std::vector<std::string>> entries;
  };
  const Case cases[] = {
      {R"({"whitelist":[1,"@team",null]})", std::vector<std::string>{"@team"}},
      {R"({"whitelist":[]})", std::vector<std::string>{}},
      {R"({"whitelist":"@team"})", std::nullopt},
      {R"({"ok":true})", std::nullopt},
      {R"(["@team"])", std::nullopt},
  };
  for (const Case& c : cases) {
    auto value = json::parse_value(c.reply);
    ASSERT_TRUE(value);
    EXPECT_EQ(whitelist_of(*value), c.entries) << c.reply;
  }
}

}  // namespace
}  // namespace zuvek::account
