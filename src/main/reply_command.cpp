#include "main/reply_command.h"

#include "json/writer.h"
#include "main/dispatch.h"
#include "main/output.h"
#include "messaging/body_source.h"
#include "messaging/reply.h"

namespace zuvek::cli {

Result<void> run_reply(const Run& run) {
  messaging::ReplyRequest request;
  request.inbox = *run.context.inbox_dir_given;
  request.selector = run.context.positionals.empty() ? "latest" : run.context.positionals[0];
  const bool seen = has_flag(run.words, "--seen");
  const bool accept = has_flag(run.words, "--accept");
  if (seen && accept) return Error("cannot combine --seen and --accept (--accept already implies seen)");
  if (seen) request.receipt = "seen";
  if (accept) request.receipt = "accepted";
  ZUVEK_TRY(std::optional<SecretString> body, messaging::read_message_body(run.words));
  if (!body && !request.receipt) return Error("missing body (pass --body <text>, --body-file <path>, or pipe via stdin)");
  SecretString text = body ? std::move(*body) : SecretString();
  if (auto given = find_option_value(run.words, "--next")) {
    ZUVEK_TRY(std::string word, parse_next_state(*given));
    request.next = std::move(word);
  }
  request.subject = find_option_value(run.words, "--subject");
  request.require_next = require_next_enabled(run.env);
  request.server = run.context.server_addr;
  request.config_path = run.context.config_path;
  request.text = text.view();
  auto report = messaging::reply_message(request);
  text.wipe();
  if (!report) return std::move(report).error();
  return print_line(json::to_compact(*report));
}

}  // namespace zuvek::cli
