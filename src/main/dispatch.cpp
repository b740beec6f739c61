#include "main/dispatch.h"

#include <array>

#include "daemon/daemon_command.h"
#include "main/account_commands.h"
#include "main/reply_command.h"
#include "main/send_command.h"
#include "main/status_command.h"
#include "main/wait_command.h"

namespace zuvek::cli {
namespace {

using Handler = Result<void> (*)(const Run&);

// daemon with an action is daemon control; without one it is the waiting routine for ever.
Result<void> run_daemon(const Run& run) {
  if (run.context.positionals.empty()) return run_wait_command(run);
  return daemon::run_daemon_command(run.context.config_path, run.context.positionals[0], run.words, run.env);
}

struct Command {
  std::string_view word;
  Handler handler;
};

constexpr std::array<Command, 11> kCommands = {{
    {"pop", run_pop_command},
    {"auth", run_auth},
    {"init", run_init},
    {"wait", run_wait_command},
    {"team", run_team},
    {"send", run_send},
    {"inbox", run_inbox},
    {"reply", run_reply},
    {"allow", run_allow},
    {"status", run_status},
    {"daemon", run_daemon},
}};

}  // namespace

Result<void> dispatch(const Run& run) {
  for (const Command& command : kCommands) {
    if (command.word == run.command) return command.handler(run);
  }
  // The command rules refused every other word before the context was built.
  return Error::msg("unknown subcommand '{}' (run `zuvek --help` for usage)", run.command);
}

}  // namespace zuvek::cli
