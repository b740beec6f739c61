#include "base/options.h"

#include <map>

#include <gtest/gtest.h>

namespace zuvek {
namespace {

std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

EnvLookup env_of(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(OptionLookup, FirstValueWinsAndALastWordHasNoValue) {
  auto w = words({"zuvek", "send", "--to", "a", "--to", "b", "--subject"});
  EXPECT_EQ(find_option_value(w, "--to"), "a");
  EXPECT_EQ(find_option_value(w, "--subject"), std::nullopt);
  EXPECT_EQ(find_option_value(w, "--body"), std::nullopt);
  EXPECT_EQ(find_option_values(w, "--to"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(find_option_values(w, "--subject").empty());
  // The lookup also sees words standing as values of other options.
  EXPECT_EQ(find_option_value(w, "a"), "--to");
}

TEST(OptionLookup, FlagsMatchWholeWordsAnywhere) {
  auto w = words({"zuvek", "team", "--role", "--team-only"});
  EXPECT_TRUE(has_flag(w, "--team-only"));
  EXPECT_TRUE(has_flag(w, "zuvek"));
  EXPECT_FALSE(has_flag(w, "--team"));
  EXPECT_FALSE(has_flag(w, "--TEAM-ONLY"));
  EXPECT_TRUE(has_any_flag(w, {"--no-env", "--team-only"}));
  EXPECT_FALSE(has_any_flag(w, {"--no-env", "--clear-env"}));
}

TEST(RequireOptionValue, OptionThenAliasThenEnvironment) {
  struct Case {
    std::vector<std::string> words;
    std::map<std::string, std::string, std::less<>> env;
    std::optional<std::string> value;
    std::string error;
  };
  const Case cases[] = {
      {words({"zuvek", "wait", "--webhook-url", " http://a "}), {}, "http://a", ""},
      {words({"zuvek", "wait", "--callback-url", "http://b"}), {}, "http://b", ""},
      {words({"zuvek", "wait", "--callback-url", "http://b", "--webhook-url", "http://a"}), {}, "http://a", ""},
      {words({"zuvek", "wait", "--webhook-url", "   "}), {{"ZUVEK_WEBHOOK_URL", "http://env"}}, std::nullopt,
       "--webhook-url must not be empty"},
      {words({"zuvek", "wait", "--callback-url", ""}), {}, std::nullopt, "--callback-url must not be empty"},
      {words({"zuvek", "wait"}), {{"ZUVEK_WEBHOOK_URL", "  http://env\t"}}, "http://env", ""},
      {words({"zuvek", "wait"}), {{"ZUVEK_WEBHOOK_URL", "   "}}, std::nullopt, ""},
      {words({"zuvek", "wait"}), {{"ZUVEK_WEBHOOK_URL", "http://\xFF"}}, std::nullopt, ""},
      {words({"zuvek", "wait"}), {}, std::nullopt, ""},
      {words({"zuvek", "wait", "--webhook-url"}), {}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto got = require_option_value(c.words, "--webhook-url", "--callback-url", "ZUVEK_WEBHOOK_URL", env_of(c.env));
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.value);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST(ReadEnvVar, SetValuesMustBeTextAndNotBlank) {
  struct Case { std::optional<std::string> raw; std::optional<std::string> value; std::string error; };
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""},
      {" /a b ", " /a b ", ""},
      {"", std::nullopt, "environment variable 'ZUVEK_CONFIG' is set but empty"},
      {" \t\xE3\x80\x80", std::nullopt, "environment variable 'ZUVEK_CONFIG' is set but empty"},
      {"/a\xC3", std::nullopt, "environment variable 'ZUVEK_CONFIG' contains invalid UTF-8"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string, std::less<>> env;
    if (c.raw) env["ZUVEK_CONFIG"] = *c.raw;
    auto got = read_env_var("ZUVEK_CONFIG", env_of(env));
    if (c.error.empty()) {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, c.value);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST(NextState, NormalisesOnlyTheFiveWords) {
  struct Case { std::string_view value; std::string word; };
  const Case good[] = {{"Handoff", "handoff"}, {" fyi ", "fyi"}, {"DONE", "done"}, {"continue", "continue"},
                       {"\xC2\xA0" "blocked\n", "blocked"}};
  for (const auto& c : good) {
    auto got = parse_next_state(c.value);
    ASSERT_TRUE(got) << c.value;
    EXPECT_EQ(*got, c.word);
  }
  for (std::string_view bad : {"hand off", "later", "", "d\xC3\xB6ne"}) {
    auto got = parse_next_state(bad);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              fmt::format("invalid --next '{}' (expected one of: continue, handoff, blocked, done, fyi)", bad));
  }
  EXPECT_TRUE(is_next_keyword("fyi"));
  EXPECT_FALSE(is_next_keyword("Fyi"));
  EXPECT_FALSE(is_next_keyword(" fyi"));
}

TEST(EnvironmentSwitches, RequireNextAndTestOverrides) {
  struct Case { std::optional<std::string> raw; bool on; };
  const Case cases[] = {{std::nullopt, false}, {"Yes", true}, {" TRUE ", true}, {"1", true}, {"on", true},
                        {"0", false}, {"enabled", false}, {"2", false}, {"y", false}, {"", false}};
  for (const auto& c : cases) {
    std::map<std::string, std::string, std::less<>> env;
    if (c.raw) env["ZUVEK_REQUIRE_NEXT"] = *c.raw;
    EXPECT_EQ(require_next_enabled(env_of(env)), c.on) << c.raw.value_or("(unset)");
  }
  EXPECT_FALSE(test_overrides_present(env_of({})));
  EXPECT_FALSE(test_overrides_present(env_of({{"ZUVEK_INSECURE_HTTP", "  "}, {"ZUVEK_WAIT_MAX_IDLE_SECS", "\xFF"}})));
  EXPECT_TRUE(test_overrides_present(env_of({{"ZUVEK_INSECURE_HTTP", "1"}})));
  EXPECT_TRUE(test_overrides_present(env_of({{"ZUVEK_WAIT_MAX_IDLE_SECS", "5"}})));
}

TEST(Defaults, GivenTextWinsOverTheDefault) {
  EXPECT_EQ(prefix_or_default(std::nullopt), "agent");
  EXPECT_EQ(prefix_or_default(""), "");
  EXPECT_EQ(subject_or_default(std::nullopt), "(no subject)");
  EXPECT_EQ(subject_or_default("hi"), "hi");
  auto w = words({"zuvek", "team", "--role", "lead"});
  EXPECT_EQ(role_option_fallback(std::nullopt, w), "lead");
  EXPECT_EQ(role_option_fallback("chief", w), "chief");
  EXPECT_EQ(role_option_fallback(std::nullopt, words({"zuvek", "team", "--role"})), std::nullopt);
}

}  // namespace
}  // namespace zuvek
