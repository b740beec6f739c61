/*
 * Checks how a CardRequest and a CardEnvironment become a TeamCardPatch, and how the host tag is
 * derived. The requests vary the labels, the environment switches and the attribute items, and the
 * tests look at which patch fields are present, empty or absent. FakeMachine replaces the real
 * machine, so a result depends only on the request and the test can see whether the costly
 * fallback ran. The last test covers the choice of the text behind the tag and the tag made from
 * it.
 */
#include "account/environment_card.h"

#include <gtest/gtest.h>

#include "account/host_tag.h"

namespace zuvek::account {
namespace {

// A fixed environment whose host-tag computation is counted, so a test sees when the machine is consulted.
struct FakeMachine {
  // The lambda below captures this, so the FakeMachine must outlive each CardEnvironment it hands
  // out.
  int host_tag_calls = 0;
  CardEnvironment environment() {
    return CardEnvironment{{{"CLAUDECODE", "1"}}, [this](const EnvBlock&) {
                             ++host_tag_calls;
                             return std::string("h-abc123");
                           }};
  }
};

// The base request for tests that want the system fields; a default CardRequest leaves them out.
CardRequest with_environment() {
  CardRequest r;
  r.include_environment = true;
  return r;
}

TEST(EnvironmentCard, IncludedEnvironmentFillsSystemRuntimeTagAndVersion) {
  FakeMachine machine;
  auto card = build_environment_card(with_environment(), machine.environment());
  ASSERT_TRUE(card) << card.error().message();
  EXPECT_EQ(card->os_arch, std::string(os_arch()));
  // Detected from the CLAUDECODE variable in the fake environment.
  EXPECT_EQ(card->runtime, "claude-code");
  EXPECT_EQ(card->host_tag, "h-abc123");
  // The version is a literal here, and the 14-byte sum in the limits test depends on its length,
  // so both change with it.
  EXPECT_EQ(card->set_attrs, (std::map<std::string, std::string>{{"ver", "0.10.5-beta"}}));
  EXPECT_FALSE(card->role);
  EXPECT_FALSE(card->unset_attrs);
  EXPECT_FALSE(card->clear_attrs);
}

// The order is option, environment variable, saved label, then the machine. In the last case the
// blank variable and the saved "-bad" are both unusable, so the machine is asked once; in the
// others it is not asked at all.
TEST(EnvironmentCard, HostTagComesFromTheFirstUsableLabel) {
  struct Case {
    std::optional<std::string> option, env_label, saved;
    std::string tag;
    int machine_calls;
  };
  const Case cases[] = {
      {"lab1", "envlab", "saved", "lab1", 0},
      {std::nullopt, "envlab", "saved", "envlab", 0},
      {std::nullopt, "bad label", "saved", "saved", 0},  // an invalid variable is dropped quietly
      {std::nullopt, "   ", "-bad", "h-abc123", 1},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    CardRequest r = with_environment();
    r.host_label = c.option;
    r.env_host_label = c.env_label;
    r.saved_host_label = c.saved;
    auto card = build_environment_card(r, machine.environment());
    ASSERT_TRUE(card) << card.error().message();
    EXPECT_EQ(card->host_tag, c.tag);
    EXPECT_EQ(machine.host_tag_calls, c.machine_calls);
  }
}

TEST(EnvironmentCard, WithoutEnvironmentOnlyTheLabelOptionBecomesTheTag) {
  FakeMachine machine;
  CardRequest r;
  // no_env outweighs include_environment: the system fields stay absent and the saved label is not
  // used, but a label given as an option still is.
  r.no_env = true;
  r.include_environment = true;
  r.host_label = "lab1";
  r.saved_host_label = "saved";
  auto card = build_environment_card(r, machine.environment());
  ASSERT_TRUE(card);
  EXPECT_EQ(card->host_tag, "lab1");
  EXPECT_FALSE(card->os_arch);
  EXPECT_FALSE(card->runtime);
  EXPECT_FALSE(card->set_attrs);

  // With neither the environment included nor a label option, the variable and the saved label
  // must not slip into an update, so the patch stays empty. The machine is shared with the first
  // half, so the zero count covers both.
  CardRequest update;
  update.saved_host_label = "saved";
  update.env_host_label = "envlab";
  auto plain = build_environment_card(update, machine.environment());
  ASSERT_TRUE(plain);
  EXPECT_TRUE(card_patch_is_empty(*plain));
  EXPECT_EQ(machine.host_tag_calls, 0);
}

// Clearing sends present but empty texts, which differ from absent fields: they make the patch
// non-empty. The valid "lab1" is checked and then gives way to the empty tag.
TEST(EnvironmentCard, ClearEnvSendsEmptyFieldsButStillChecksTheLabel) {
  FakeMachine machine;
  CardRequest r = with_environment();
  r.clear_env = true;
  r.host_label = "lab1";
  auto card = build_environment_card(r, machine.environment());
  ASSERT_TRUE(card);
  EXPECT_EQ(card->os_arch, "");
  EXPECT_EQ(card->runtime, "");
  EXPECT_EQ(card->host_tag, "");
  EXPECT_FALSE(card->set_attrs);
  EXPECT_FALSE(card_patch_is_empty(*card));

  r.host_label = "bad label";
  auto refused = build_environment_card(r, machine.environment());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "invalid host-label: must start with ASCII alphanumeric and contain only [a-zA-Z0-9_.-]");
}

// An item splits at its first '=', so "a=b=c" gives the value "b=c"; key and value are trimmed,
// and the later "k2" wins. An overlong "step" value is cut to 64 characters instead of refused.
// Unset keys are trimmed, but repeats stay.
TEST(EnvironmentCard, AttributeItemsAreParsedTrimmedAndBounded) {
  FakeMachine machine;
  CardRequest r;
  r.set_items = {"a=b=c", " k = v ", "k2=1", "k2=2", std::string("step=") + std::string(100, 's')};
  r.unset_items = {"x", " x "};
  auto card = build_environment_card(r, machine.environment());
  ASSERT_TRUE(card) << card.error().message();
  EXPECT_EQ(card->set_attrs, (std::map<std::string, std::string>{
                                 {"a", "b=c"}, {"k", "v"}, {"k2", "2"}, {"step", std::string(64, 's')}}));
  EXPECT_EQ(card->unset_attrs, (std::vector<std::string>{"x", "x"}));
}

// The requests fail on the command-line values themselves. A blank label option is an error here,
// whereas a blank label variable is passed over.
TEST(EnvironmentCard, RefusalsCarryTheSystemsMessages) {
  struct Case {
    CardRequest request;
    std::string message;
  };
  // Builds a filled request inside the table; fill runs at once, so capturing the local list by
  // reference is sound.
  auto req = [](auto&& fill) {
    CardRequest r;
    fill(r);
    return r;
  };
  std::vector<std::string> eight;
  for (int i = 0; i < 8; ++i) eight.push_back("k" + std::to_string(i) + "=v");
  const Case cases[] = {
      {req([](CardRequest& r) {
         // The role is also over its 64-character limit, so the expected message shows that the
         // switch conflict is found first.
         r.no_env = true;
         r.clear_env = true;
         r.role = std::string(100, 'x');
       }),
       "cannot combine --no-env with --clear-env"},
      {req([](CardRequest& r) { r.host_label = "  "; }), "--host-label cannot be empty (use --clear-env to clear)"},
      {req([](CardRequest& r) { r.host_label = std::string(33, 'a'); }),
       "invalid host-label: maximum length is 32 characters"},
      {req([](CardRequest& r) { r.set_items = {"novalue"}; }),
       "invalid `--set 'novalue'` (expected `--set <key>=<value>`)"},
      {req([](CardRequest& r) { r.set_items = {"=v"}; }), "invalid attribute key: must be 1..=32 characters"},
      {req([](CardRequest& r) { r.set_items = {"k="}; }), "attribute 'k' value cannot be empty (use `--unset k` to remove)"},
      {req([](CardRequest& r) { r.set_items = {"k=a\x1b[0m"}; }),
       "attribute 'k' value must not contain control, newline, ANSI escape, or bidi characters"},
      {req([](CardRequest& r) { r.set_items = {"k=" + std::string(129, 'v')}; }),
       "attribute 'k' value must be at most 128 characters"},
      {req([&](CardRequest& r) {
         // Eight keys are allowed by themselves; the added "ver" makes nine.
         r.include_environment = true;
         r.set_items = eight;
       }),
       "too many `--set` attributes (maximum 8 keys)"},
      {req([&](CardRequest& r) {
         // Keys count along with values: 2 + 127 + 2 + 126 = 257, one byte over, though each value
         // is within its own limit of 128.
         r.set_items = {"k0=" + std::string(127, 'v'), "k1=" + std::string(126, 'v')};
       }),
       "team attributes exceed 256-byte total budget (got 257 bytes)"},
      {req([](CardRequest& r) { r.unset_items = {"bad key"}; }),
       "invalid attribute key: must start with ASCII alphanumeric and contain only [a-zA-Z0-9_.-]"},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    auto card = build_environment_card(c.request, machine.environment());
    ASSERT_FALSE(card) << c.message;
    EXPECT_EQ(card.error().message(), c.message);
  }
}

// The same eight keys that are refused with the environment included pass under no_env, because no
// "ver" is added.
TEST(EnvironmentCard, VersionCountsAgainstTheLimitsUnlessGivenOrExcluded) {
  std::vector<std::string> eight;
  for (int i = 0; i < 8; ++i) eight.push_back("k" + std::to_string(i) + "=v");
  FakeMachine machine;
  CardRequest no_env;
  no_env.include_environment = true;
  no_env.no_env = true;
  no_env.set_items = eight;
  EXPECT_TRUE(build_environment_card(no_env, machine.environment()));

  // A "ver" given by the user is kept, not overwritten by the program's version.
  CardRequest own_version = with_environment();
  own_version.set_items = {"ver=mine"};
  auto card = build_environment_card(own_version, machine.environment());
  ASSERT_TRUE(card);
  EXPECT_EQ(card->set_attrs->at("ver"), "mine");

  CardRequest exact = with_environment();  // "ver" and its value take 14 bytes
  // 2 + 128 + 2 + 110 = 242 bytes, and with the 14 for the version exactly 256, the largest total
  // accepted.
  exact.set_items = {"k0=" + std::string(128, 'v'), "k1=" + std::string(110, 'v')};
  EXPECT_TRUE(build_environment_card(exact, machine.environment()));

  // Clearing the attributes also keeps the automatic "ver" out, so nothing is set in the same
  // patch.
  CardRequest cleared = with_environment();
  cleared.clear_attrs = true;
  auto without = build_environment_card(cleared, machine.environment());
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->set_attrs);
  EXPECT_EQ(without->clear_attrs, true);
}

// An empty map, an empty list and a false flag ask for no change, but an empty role is a request
// to blank it and so counts.
TEST(EnvironmentCard, EmptinessCountsPresentEmptyTextsButNotEmptyLists) {
  TeamCardPatch patch;
  EXPECT_TRUE(card_patch_is_empty(patch));
  patch.set_attrs = std::map<std::string, std::string>{};
  patch.unset_attrs = std::vector<std::string>{};
  patch.clear_attrs = false;
  EXPECT_TRUE(card_patch_is_empty(patch));
  patch.role = "";
  EXPECT_FALSE(card_patch_is_empty(patch));
}

// Each call takes away the source before it. Blank texts count as missing, a machine id gains the
// "machine:" prefix, and the architecture name is the last resort.
TEST(HostTag, SourceTakesMachineThenSaltThenHostName) {
  EXPECT_EQ(host_tag_source(" abcd-12 ", "0123456789abcdef0123", "myhost"), "machine:abcd-12");
  EXPECT_EQ(host_tag_source(std::nullopt, "0123456789abcdef0123", "myhost"), "0123456789abcdef0123");
  EXPECT_EQ(host_tag_source("  ", std::nullopt, " myhost "), "myhost");
  EXPECT_EQ(host_tag_source(std::nullopt, std::nullopt, " "), std::string(os_arch()));
  // Fixed results: the same source text must keep giving the same tag, so a change in the
  // derivation shows here.
  EXPECT_EQ(host_tag_of("machine:abcd-12"), "h-d53d36");
  EXPECT_EQ(host_tag_of("myhost"), "h-2f53d0");
}

}  // namespace
}  // namespace zuvek::account
