/*
 * Checks the text rules for names, attribute keys and team roles. Each test builds a table of
 * inputs and hands it with one validator to expect_cases, which compares the trimmed text or the
 * exact error message. Lengths are tried at the limit and one past it.
 */
#include "account/card_rules.h"

#include <span>

#include <gtest/gtest.h>

namespace zuvek::account {
namespace {

// Holds views only, so computed strings such as the 32-byte name are locals of the test that
// outlive its table.
struct Case {
  std::string_view input;
  std::string_view result;  // the trimmed text, or the error message
  bool ok;
};

// The validator is a plain function pointer, so a lambda passed here must not capture. The
// has_value check is an ASSERT because the next line reads the value or the error according to
// c.ok; a mismatch ends this table at once.
void expect_cases(const char* what, Result<std::string> (*check)(std::string_view), std::span<const Case> cases) {
  for (const Case& c : cases) {
    auto got = check(c.input);
    ASSERT_EQ(got.has_value(), c.ok) << what << ": " << testing::PrintToString(c.input);
    EXPECT_EQ(c.ok ? *got : got.error().message(), c.result) << what << ": " << testing::PrintToString(c.input);
  }
}

TEST(CardRules, NamesFollowTheLabelRuleAndQuoteTheirOwnName) {
  const std::string longest(32, 'a');
  const std::string too_long(33, 'a');
  const Case cases[] = {
      {"  lab1 \n", "lab1", true},
      {"   ", "", true},
      {"a.b_c-9", "a.b_c-9", true},
      {longest, longest, true},
      {too_long, "invalid ZUVEK_HOST_LABEL: maximum length is 32 characters", false},
      {"my lab", "invalid ZUVEK_HOST_LABEL: must start with ASCII alphanumeric and contain only [a-zA-Z0-9_.-]", false},
      {"-x", "invalid ZUVEK_HOST_LABEL: must start with ASCII alphanumeric and contain only [a-zA-Z0-9_.-]", false},
      {"_x", "invalid ZUVEK_HOST_LABEL: must start with ASCII alphanumeric and contain only [a-zA-Z0-9_.-]", false},
      {"caf\xC3\xA9", "invalid ZUVEK_HOST_LABEL: must start with ASCII alphanumeric and contain only [a-zA-Z0-9_.-]", false},
  };
  // The first argument is the name quoted in the messages; binding it here gives the one-argument
  // shape expect_cases takes.
  expect_cases("name", [](std::string_view t) { return validate_name("ZUVEK_HOST_LABEL", t); }, cases);
}

// Unlike a name or a role, a key may not be blank, and blank and overlong keys share one message.
TEST(CardRules, AttributeKeysNeedOneToThirtyTwoBytes) {
  const std::string too_long(33, 'k');
  const Case cases[] = {
      {" step ", "step", true},
      {"", "invalid attribute key: must be 1..=32 characters", false},
      {"  ", "invalid attribute key: must be 1..=32 characters", false},
      {too_long, "invalid attribute key: must be 1..=32 characters", false},
      {"a/b", "invalid attribute key: must start with ASCII alphanumeric and contain only [a-zA-Z0-9_.-]", false},
  };
  expect_cases("key", validate_attr_key, cases);
}

// The 64 accented letters take 128 bytes and still pass, while 65 ASCII letters fail. The bidi
// case splits its literal because the hex escape would otherwise take in the letter b.
TEST(CardRules, RolesAreTrimmedAndBoundedInCharactersNotBytes) {
  std::string sixty_four_e_acute;
  for (int i = 0; i < 64; ++i) sixty_four_e_acute += "\xC3\xA9";
  const std::string sixty_five = std::string(65, 'r');
  const Case cases[] = {
      {"  reviewer  ", "reviewer", true},
      {"   ", "", true},
      {sixty_four_e_acute, sixty_four_e_acute, true},
      {sixty_five, "invalid team role: maximum length is 64 characters", false},
      {"a\tb", "invalid team role: control or bidi override characters are not allowed", false},
      {"a\xE2\x80\xAE" "b", "invalid team role: control or bidi override characters are not allowed", false},
  };
  expect_cases("role", validate_team_role, cases);
}

}  // namespace
}  // namespace zuvek::account
