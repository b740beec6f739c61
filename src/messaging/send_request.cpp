/*
 * Checks a send's thread fields, writes them into a JSON object, and supplies the own mail domain
 * and the text for a failed send. insert_thread_fields writes the values it is given without
 * judging them, so check_thread_fields has to run before it.
 */
#include "messaging/send_request.h"

#include <fmt/core.h>

#include "base/address.h"
#include "base/mail_domain.h"
#include "base/options.h"
#include "base/text.h"
#include "messaging/recipient.h"

namespace zuvek::messaging {

Result<void> check_thread_fields(const ThreadFields& t) {
  // A receipt has its own branch because it must name the message it answers and cannot carry a
  // next keyword. Other messages may have either field, both or neither.
  if (t.receipt) {
    if (*t.receipt != "seen" && *t.receipt != "accepted") return Error::msg("invalid receipt value '{}'", *t.receipt);
    if (!t.in_reply_to) return Error("receipt requires in_reply_to message_id");
    if (!is_valid_message_id(*t.in_reply_to)) return Error::msg("invalid in_reply_to message_id '{}'", *t.in_reply_to);
    if (t.next) return Error("cannot combine --next with --seen/--accept (receipts do not take --next)");
    return ok();
  }
  if (t.next && !is_next_keyword(*t.next)) {
    return Error::msg("invalid --next '{}' (expected one of: continue, handoff, blocked, done, fyi)", *t.next);
  }
  if (t.in_reply_to && !is_valid_message_id(*t.in_reply_to)) {
    return Error::msg("invalid in_reply_to message_id '{}'", *t.in_reply_to);
  }
  return ok();
}

void insert_thread_fields(json::Value& result, std::string_view message_id, const ThreadFields& thread) {
  if (!result.is_object()) return;
  json::Object& object = result.as_object();
  object["message_id"] = json::Value(message_id);
  // An absent field adds no key, but it does not remove one the object already has.
  if (thread.in_reply_to) object["in_reply_to"] = json::Value(*thread.in_reply_to);
  if (thread.receipt) object["receipt"] = json::Value(*thread.receipt);
  if (thread.next) object["next"] = json::Value(*thread.next);
  if (thread.broadcast) object["broadcast"] = json::Value(true);
}

std::string own_mail_domain(const std::optional<std::string>& email) {
  if (auto domain = domain_part_of(email)) return ascii_lowercase(*domain);
  return std::string(kDefaultMailHost);
}

std::string send_failure_text(std::uint16_t status, std::optional<std::string_view> sender,
                              std::string_view recipient, std::string_view config_path, std::string_view body) {
  // A missing sender and one made of blanks both become empty here, so one test covers the two
  // cases.
  std::string_view shown = sender ? trim_whitespace(*sender) : std::string_view();
  if (shown.empty()) shown = "<unknown>";
  return fmt::format("send failed ({}) [from={}, to={}, config={}]: {}", status, shown, recipient, config_path, body);
}

}  // namespace zuvek::messaging
