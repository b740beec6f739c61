#include "main/wait_command.h"

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "main/dispatch.h"

namespace zuvek::cli {
namespace {

// Inside a TEST body the bare name Run is the fixture's method.
using CommandRun = Run;

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words = {"zuvek"};
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word == "''" ? "" : word);
  return words;
}

EnvLookup env_of(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

InvocationContext context_for(std::optional<std::uint64_t> timeout) {
  InvocationContext context;
  context.wait_timeout_secs = timeout;
  context.config_path = "/w/.zuvek/identity.json";
  context.inbox_dir = "/w/.zuvek/inbox";
  context.config_source = store::ConfigSource::Env;
  context.server_text = "127.0.0.1:9";
  return context;
}

struct Expected {
  bool once, forever, announce, handoff_json, delivery_or_test;
};

TEST(WaitPlan, FlagsAndTargetsFromTheWords) {
  struct Case {
    std::string_view line;
    std::map<std::string, std::string, std::less<>> env;
    Expected expected;
  };
  const Case cases[] = {
      {"wait", {}, {false, false, true, false, false}},
      {"wait --timeout 0", {}, {true, false, true, false, false}},
      {"wait --timeout 00", {}, {false, false, true, false, false}},
      {"wait --once --handoff-json", {}, {true, false, false, true, false}},
      {"wait --forever", {}, {false, true, true, false, false}},
      {"daemon", {}, {false, true, true, false, false}},
      {"daemon --sink-only", {{"ZUVEK_INSECURE_HTTP", "1"}}, {false, true, true, false, true}},
      {"wait", {{"ZUVEK_WEBHOOK_TOKEN", ""}}, {false, false, true, false, true}},
      {"wait", {{"ZUVEK_WEBHOOK_URL", "   "}}, {false, false, true, false, false}},
      {"wait --exec run", {}, {false, false, true, false, true}},
  };
  for (const auto& c : cases) {
    const auto words = words_of(c.line);
    const auto env = env_of(c.env);
    const InvocationContext context = context_for(60);
    auto plan = plan_wait(CommandRun{words, words[1], context, {}, env});
    ASSERT_TRUE(plan) << c.line << ": " << plan.error().message();
    EXPECT_EQ(plan->once, c.expected.once) << c.line;
    EXPECT_EQ(plan->request.forever, c.expected.forever) << c.line;
    EXPECT_EQ(plan->request.announce, c.expected.announce) << c.line;
    EXPECT_EQ(plan->handoff_json, c.expected.handoff_json) << c.line;
    EXPECT_EQ(plan->delivery_or_test, c.expected.delivery_or_test) << c.line;
    EXPECT_FALSE(plan->request.pop_mode);
    EXPECT_EQ(plan->request.inbox_dir, "/w/.zuvek/inbox");
    EXPECT_EQ(plan->request.config_source, store::ConfigSource::Env);
  }
}

TEST(WaitPlan, WebhookAndHookValues) {
  const auto env = env_of({{"ZUVEK_WEBHOOK_URL", " http://env "}, {"ZUVEK_WEBHOOK_TOKEN", " tok "},
                           {"ZUVEK_ON_MAIL", "notify"}});
  const InvocationContext context = context_for(60);
  auto words = words_of("wait --callback-url http://cb --webhook-url http://hook --webhook-token t2");
  auto plan = plan_wait(CommandRun{words, "wait", context, {}, env});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->request.webhook_url, "http://hook");
  ASSERT_TRUE(plan->request.webhook_token);
  EXPECT_EQ(plan->request.webhook_token->view(), "t2");
  EXPECT_EQ(plan->request.exec_command, "notify");
  EXPECT_EQ(plan->request.timeout_secs, 60u);

  words = words_of("wait");
  plan = plan_wait(CommandRun{words, "wait", context, {}, env});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->request.webhook_url, "http://env");
  ASSERT_TRUE(plan->request.webhook_token);
  EXPECT_EQ(plan->request.webhook_token->view(), " tok ");  // never trimmed

  // A blank option value is refused even with the variable set; the word given is named.
  const std::pair<std::string_view, std::string_view> blank[] = {
      {"wait --webhook-url ''", "--webhook-url must not be empty"},
      {"wait --callback-url ''", "--callback-url must not be empty"},
      {"wait --on-mail ''", "--on-mail must not be empty"},
      {"wait --exec ''", "--exec must not be empty"},
  };
  for (const auto& [line, error] : blank) {
    words = words_of(line);
    plan = plan_wait(CommandRun{words, "wait", context, {}, env});
    ASSERT_FALSE(plan) << line;
    EXPECT_EQ(plan.error().message(), error) << line;
  }
}

TEST(WaitPlan, PopWaitsZeroSecondsWithoutTargets) {
  const auto env = env_of({{"ZUVEK_WEBHOOK_URL", "http://env"}, {"ZUVEK_ON_MAIL", "notify"}});
  const InvocationContext context = context_for(std::nullopt);
  const auto words = words_of("pop");
  const WaitPlan plan = plan_pop(CommandRun{words, "pop", context, {}, env});
  EXPECT_EQ(plan.request.timeout_secs, 0u);
  EXPECT_TRUE(plan.request.pop_mode);
  EXPECT_FALSE(plan.request.announce || plan.request.forever || plan.request.sink_only);
  EXPECT_FALSE(plan.request.webhook_url || plan.request.webhook_token || plan.request.exec_command);
  EXPECT_EQ(plan.request.server_text, "127.0.0.1:9");
}

}  // namespace
}  // namespace zuvek::cli
