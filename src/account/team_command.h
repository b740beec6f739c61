// The team command: join, leave, list, and updates of this mailbox's team card.
#pragma once

#include <string>
#include <vector>

#include "account/server.h"
#include "base/options.h"
#include "base/result.h"

namespace zuvek::account {

// Runs the action of the first positional word and prints its result line.
Result<void> run_team_command(ArgWords words, const std::vector<std::string>& positionals,
                                     const Server& server, const std::string& config_path);

}  // namespace zuvek::account
