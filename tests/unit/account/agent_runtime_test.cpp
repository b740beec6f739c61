/*
 * Checks how an environment block becomes a runtime name. detect_agent_runtime matches the
 * variables against ordered rules and answers "cli" when none fits; select_runtime lets a usable
 * ZUVEK_RUNTIME go first and otherwise gives the detected name.
 */
#include "account/agent_runtime.h"

#include <gtest/gtest.h>

namespace zuvek::account {
namespace {

TEST(AgentRuntime, FirstMatchingRuleWins) {
  struct Case {
    EnvBlock env;
    std::string runtime;
  };
  const Case cases[] = {
      {{}, "cli"},
      {{{"CLAUDECODE", ""}}, "claude-code"},                     // set, even when empty
      {{{"ANTIGRAVITY_X", ""}}, "cli"},                          // a prefix match needs a value
      {{{"ANTIGRAVITY_X", "1"}, {"CLAUDECODE", "1"}}, "antigravity"},
      {{{"CURSOR_TRACE_ID", "t"}, {"CODEX_CI", "1"}}, "codex"},  // table order, not environment order
      {{{"OPENCODE_PORT", "1"}}, "opencode"},
      {{{"OPENCLAW_HOME", "x"}, {"OPENCODE", ""}}, "openclaw"},
      {{{"antigravity_x", "1"}}, "cli"},                          // names compare case-sensitively
  };
  for (const Case& c : cases) EXPECT_EQ(detect_agent_runtime(c.env), c.runtime) << testing::PrintToString(c.env);
}

TEST(AgentRuntime, ValidRuntimeVariableOverridesDetection) {
  // The value is trimmed before it is judged. "-x" is refused without an error, so CLAUDECODE
  // decides; the blank and the non-UTF-8 values have no other variable beside them and end at
  // "cli".
  EXPECT_EQ(select_runtime({{"ZUVEK_RUNTIME", "  my-agent "}, {"CLAUDECODE", "1"}}), "my-agent");
  EXPECT_EQ(select_runtime({{"ZUVEK_RUNTIME", "-x"}, {"CLAUDECODE", "1"}}), "claude-code");
  EXPECT_EQ(select_runtime({{"ZUVEK_RUNTIME", "   "}}), "cli");
  EXPECT_EQ(select_runtime({{"ZUVEK_RUNTIME", "\xFF"}}), "cli");
}

}  // namespace
}  // namespace zuvek::account
