#include "main/dispatch.h"

#include <array>

#include "main/send_command.h"

namespace zuvek::cli {
namespace {

using Handler = Result<void> (*)(const Run&);

// Commands whose routines this build does not have yet: their words were checked and their
// context built, but nothing is done for them.
Result<void> not_available(const Run& run) {
  return Error::msg("command `zuvek {}` is not available in this build", run.command);
}

struct Command {
  std::string_view word;
  Handler handler;
};

constexpr std::array<Command, 11> kCommands = {{
    {"pop", not_available},
    {"auth", not_available},
    {"init", not_available},
    {"wait", not_available},
    {"team", not_available},
    {"send", run_send},
    {"inbox", not_available},
    {"reply", not_available},
    {"allow", not_available},
    {"status", not_available},
    {"daemon", not_available},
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
