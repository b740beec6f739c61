/*
 * Checks how a handle such as @ann is parsed and then matched against a list of team members. The
 * chosen helper flattens both outcomes of resolve_team_handle, the matched emails or the error
 * message, into one string, so an expectation compares the whole answer at once. The cases go from
 * the keys of a single member, through choosing among several, to the spelling of handles and
 * addresses.
 */
#include "messaging/team_routing.h"

#include <gtest/gtest.h>

#include "messaging/recipient.h"

namespace zuvek::messaging {
namespace {

using client::TeamMemberEntry;

// The fixed status is what shows up as (idle) in the ambiguity message below.
TeamMemberEntry member(std::string email, std::string local_part, std::string prefix, bool is_self = false) {
  TeamMemberEntry m;
  m.email = std::move(email);
  m.local_part = std::move(local_part);
  m.prefix = std::move(prefix);
  m.status = "idle";
  m.is_self = is_self;
  return m;
}

std::string chosen(std::string_view handle, const std::vector<TeamMemberEntry>& members) {
  auto result = resolve_team_handle(handle, members);
  if (!result) return result.error().message();
  std::string out;
  for (const TeamMemberEntry* m : *result) out += (out.empty() ? "" : " ") + m->email;
  return out;
}

TEST(TeamRouting, MemberKeys) {
  // Keys are trimmed and lowercased; the prefix key is the part before the dash, here dev.
  EXPECT_EQ(teammate_handle_key(member("X@y", " Dev-Ops ", "")), "dev-ops");
  EXPECT_EQ(teammate_prefix_key(member("X@y", " Dev-Ops ", "")), "dev");
  // With no local part, the handle comes from the email up to its @, or from all of it when there
  // is none.
  EXPECT_EQ(teammate_handle_key(member(" Lead-Qa@y ", "", "")), "lead-qa");
  EXPECT_EQ(teammate_handle_key(member("nodomain", "", "")), "nodomain");
  EXPECT_EQ(teammate_prefix_key(member("a@y", "plain", "")), "plain");
  // An explicit prefix wins over the x that x-y would give.
  EXPECT_EQ(teammate_prefix_key(member("a@y", "x-y", " Pre ")), "pre");
}

TEST(TeamRouting, ChoosingTeammates) {
  const std::vector<TeamMemberEntry> named = {member("me@x", "me", "me", true), member("ann@x", "ann", ""),
                                              member("ann-qa@x", "ann-qa", "")};
  // The prefix key of ann-qa is ann as well, so this holds only if an exact handle beats a prefix.
  EXPECT_EQ(chosen("ann", named), "ann@x");
  EXPECT_EQ(chosen("ann-qa", named), "ann-qa@x");
  EXPECT_EQ(chosen("bob", named), "no teammate matching '@bob' (active teammates: @ann, @ann-qa)");
  EXPECT_EQ(chosen("me", named), "no other teammate matches '@me' (only your own mailbox matches)");
  // The word team picks everyone but the member marked is_self.
  EXPECT_EQ(chosen("team", named), "ann@x ann-qa@x");

  const std::vector<TeamMemberEntry> twins = {member("a@x", "dup", ""), member("b@x", "dup", "")};
  EXPECT_EQ(chosen("dup", twins),
            "ambiguous team handle '@dup' matches 2 teammates: @dup (idle), @dup (idle); disambiguate with exact "
            "handle (e.g. `--to @dup`)");
  const std::vector<TeamMemberEntry> dashed = {member("a@x", "dup-1", ""), member("b@x", "dup-1", "")};
  EXPECT_EQ(chosen("dup-1", dashed), "no teammate matching '@dup-1' (active teammates: @dup-1, @dup-1)");

  const std::vector<TeamMemberEntry> alone = {member("me@x", "me", "me", true)};
  EXPECT_EQ(chosen("team", alone), "no other active teammates found in this team");
  EXPECT_EQ(chosen("x", alone), "no teammate matching '@x' (no other active teammates in team)");
}

TEST(TeamRouting, HandleForms) {
  const std::string bad = "invalid @team or @role handle (expected `@team`, `@<prefix>`, or `@<prefix-tag>`)";
  struct Case {
    std::string text;
    std::string result;  // "" for a plain address
  };
  // The longest accepted handle has 64 characters after the @; 65 are refused.
  const Case cases[] = {{"a@b", ""},         {"", ""},        {"@team", "team"}, {"@" + std::string(64, 'a'), std::string(64, 'a')},
                        {"@" + std::string(65, 'a'), bad}, {"@", bad}, {"@-a", bad}, {"@a-", bad},
                        {"@a_b", bad},       {"@a.b", bad},   {"@dev-1", "dev-1"}};
  for (const Case& c : cases) {
    auto parsed = parse_team_handle(c.text);
    // Parsing has three outcomes: an error, success without a handle (a plain address or empty
    // text), and a handle.
    const std::string got = !parsed ? parsed.error().message() : parsed->value_or("");
    EXPECT_EQ(got, c.result) << c.text;
  }
  EXPECT_TRUE(is_address_charset("A.b+c_d-e@f"));
  EXPECT_FALSE(is_address_charset("a b@c"));
  // The last @ splits the address, so a@b@c gives c.
  EXPECT_EQ(domain_part_of(std::string_view("a@b@c")), std::optional<std::string_view>("c"));
  EXPECT_EQ(domain_part_of(std::string_view("abc")), std::nullopt);
}

}  // namespace
}  // namespace zuvek::messaging
