#include "account/team_card_forms.h"

#include <gtest/gtest.h>

#include "json/writer.h"

namespace zuvek::account {
namespace {

TEST(TeamCardForms, TypedFormKeepsDeclarationOrderAndValueFormSortsKeys) {
  struct Case {
    TeamCardPatch patch;
    std::string typed;
    std::string value;
  };
  TeamCardPatch full;
  full.role = "rev\"iewer";
  full.os_arch = "linux-x86_64";
  full.runtime = "cli";
  full.host_tag = "";
  full.set_attrs = std::map<std::string, std::string>{{"a", "1"}, {"B", "2"}};
  full.unset_attrs = std::vector<std::string>{"x", "x"};
  full.clear_attrs = true;
  TeamCardPatch only_clear;
  only_clear.clear_attrs = true;
  TeamCardPatch empty_lists;
  empty_lists.set_attrs = std::map<std::string, std::string>{};
  empty_lists.unset_attrs = std::vector<std::string>{};
  const Case cases[] = {
      {TeamCardPatch{}, "{}", "{}"},
      {only_clear, R"({"clear_attrs":true})", R"({"clear_attrs":true})"},
      {empty_lists, R"({"set_attrs":{},"unset_attrs":[]})", R"({"set_attrs":{},"unset_attrs":[]})"},
      {full,
       R"({"role":"rev\"iewer","os_arch":"linux-x86_64","runtime":"cli","host_tag":"","set_attrs":{"B":"2","a":"1"},)"
       R"("unset_attrs":["x","x"],"clear_attrs":true})",
       R"({"clear_attrs":true,"host_tag":"","os_arch":"linux-x86_64","role":"rev\"iewer","runtime":"cli",)"
       R"("set_attrs":{"B":"2","a":"1"},"unset_attrs":["x","x"]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serialize_team_card_patch(c.patch), c.typed);
    EXPECT_EQ(json::to_compact(team_card_patch_to_value(c.patch)), c.value);
  }
}

}  // namespace
}  // namespace zuvek::account
