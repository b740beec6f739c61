#include "main/run_cli.h"

#include "base/debug_form.h"
#include "base/secret.h"
#include "main/argument_words.h"
#include "main/dispatch.h"
#include "main/help.h"
#include "main/invocation_context.h"
#include "main/thrown_failure.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/io_error.h"
#include "platform/std_streams.h"
#include "platform/stop_signal.h"

namespace zuvek::cli {

int run_program(int argc, const char* const* argv) {
  auto result = catch_thrown_failures([&]() -> Result<void> {
    std::vector<std::string> words = argument_words(argc, argv);
    Result<void> done = catch_thrown_failures([&]() -> Result<void> {
      // Help and version answer whatever follows them, before any word is read as text.
      if (early_answer(words) == EarlyAnswer::None) ZUVEK_CHECK(check_argument_words(words));
      return run_cli(words);
    });
    // A --body value is message text: the front's copies go before their memory is released.
    for (std::string& word : words) wipe_string(word);
    return done;
  });
  // A run ended by SIGTERM or SIGINT exits with 128 plus the signal's number; the stop itself
  // is no failure to report.
  const int stop = platform::stop_signal_received();
  if (result) return stop != 0 ? 128 + stop : 0;
  if (stop != 0 && platform::has_io_kind(result.error(), platform::kInterrupted)) return 128 + stop;
  platform::write_stderr("Error: " + debug_form(result.error()) + "\n");
  return stop != 0 ? 128 + stop : 1;
}

Result<void> run_cli(const std::vector<std::string>& words) {
  switch (early_answer(words)) {
    case EarlyAnswer::Help: return platform::write_stdout(help_text());
    case EarlyAnswer::Version: return platform::write_stdout(version_line());
    case EarlyAnswer::None: break;
  }
  const platform::Instant started_at = platform::monotonic_now();
  const std::string& command = words[1];
  const EnvLookup env = platform::env_raw;
  ZUVEK_TRY(InvocationContext context, build_invocation_context(command, words, env));
  return dispatch(Run{words, command, context, started_at, env});
}

}  // namespace zuvek::cli
