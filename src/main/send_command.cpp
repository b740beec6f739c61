#include "main/send_command.h"

#include "json/writer.h"
#include "main/dispatch.h"
#include "main/output.h"
#include "messaging/body_source.h"
#include "messaging/inbox_command.h"
#include "messaging/send_message.h"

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
  ZUVEK_TRY(std::optional<SecretString> body, messaging::read_message_body(run.words));
  SecretString text = body ? std::move(*body) : SecretString();
  messaging::SendRequest request;
  request.thread.next = std::move(next);
  request.require_next = require_next_enabled(run.env);
  request.server = run.context.server_addr;
  request.config_path = run.context.config_path;
  request.to = std::move(*to);
  request.subject = subject;
  request.text = text.view();
  auto report = messaging::send_message(request);
  text.wipe();
  if (!report) return std::move(report).error();
  return print_line(json::to_compact(*report));
}

Result<void> run_inbox(const Run& run) {
  const auto& positionals = run.context.positionals;
  const std::string_view action = positionals.empty() ? std::string_view("list") : std::string_view(positionals[0]);
  std::optional<std::string_view> selector;
  if (positionals.size() >= 2) selector = positionals[1];
  return messaging::print_local_inbox(*run.context.inbox_dir_given, action, selector);
}

}  // namespace zuvek::cli
