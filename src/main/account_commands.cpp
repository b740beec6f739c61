#include "main/account_commands.h"

#include <vector>

#include "account/allow_command.h"
#include "account/auth_command.h"
#include "account/notices.h"
#include "account/registration.h"
#include "account/team_command.h"
#include "main/dispatch.h"

namespace zuvek::cli {

Result<void> run_auth(const Run& run) {
  const auto& positionals = run.context.positionals;
  ZUVEK_TRY(std::string line, account::run_auth_command(positionals.empty() ? "status" : positionals.front(), run.words));
  return account::print_line(line);
}

Result<void> run_init(const Run& run) {
  return account::run_init_command(run.words, run.context.server_addr, run.context.config_path);
}

Result<void> run_team(const Run& run) {
  return account::run_team_command(run.words, run.context.positionals, run.context.server_addr,
                                   run.context.config_path);
}

Result<void> run_allow(const Run& run) {
  const auto& positionals = run.context.positionals;
  const std::string action = positionals.empty() ? "list" : positionals.front();
  const std::vector<std::string> words(positionals.empty() ? positionals.end() : positionals.begin() + 1,
                                       positionals.end());
  return account::run_allow_command(run.context.server_addr, run.context.config_path, action, words);
}

}  // namespace zuvek::cli
