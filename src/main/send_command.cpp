#include "main/send_command.h"

#include "main/dispatch.h"

namespace zuvek::cli {

Result<void> run_send(const Run& run) {
  // --to comes first, so that nothing (standard input included) is read without it.
  auto to = find_option_value(run.words, "--to");
  if (!to) return Error("missing --to <address>");
  const std::string subject = subject_or_default(find_option_value(run.words, "--subject"));
  std::optional<std::string> next;
  if (auto given = find_option_value(run.words, "--next")) {
    ZUVEK_TRY(std::string word, parse_next_state(*given));
    next = std::move(word);
  }
  // The body, the send request and send_message belong to the messaging commands, which this
  // build does not have yet.
  return Error("command `zuvek send` is not available in this build");
}

}  // namespace zuvek::cli
