// Which agent runtime this process runs inside, from the environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zuvek::account {

// The environment as name/value pairs, in the order the process holds them (the values that
// no rule reads may stand in as "1" for set and "" for empty).
using EnvBlock = std::vector<std::pair<std::string, std::string>>;

// The runtime word of the first matching rule, "cli" when none matches.
std::string detect_agent_runtime(const EnvBlock& env);

// ZUVEK_RUNTIME when it is valid text and passes the name rule, else detect_agent_runtime.
std::string select_runtime(const EnvBlock& env);

}  // namespace zuvek::account
