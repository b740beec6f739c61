// The external road: unsealed mail to an address outside the service, relayed by the server.
#include "json/writer.h"
#include "messaging/cc_copy.h"
#include "messaging/send_context.h"

namespace zuvek::messaging {
namespace {

// Written straight into a wiped buffer: the text never passes through a plain string.
SecretString external_body(const SendContext& c) {
  json::Writer out;
  out.begin_object();
  out.key("subject");
  out.string(c.request.subject);
  out.key("text");
  out.string(c.request.text);
  out.key("to");
  out.string(c.recipient);
  out.end_object();
  return out.take_secret();
}

}  // namespace

Result<SendReport> send_external(const SendContext& c) {
  if (c.request.thread.receipt) return Error("cannot attach --seen/--accept receipt to external SMTP mail");
  if (c.request.thread.next) return Error("cannot attach --next state to external SMTP mail");
  const CcOutcome outcome = cc_outcome_external();
  SecretString body = external_body(c);
  ZUVEK_TRY(client::HttpReply reply, c.post(body));
  if (reply.status != 200) {
    return Error(send_failure_text(reply.status, c.identity_email, c.recipient, c.request.config_path,
                                   reply.body.view()));
  }
  ZUVEK_TRY(client::SendResponse sent, client::parse_send_response(reply.body.view()));
  const std::string_view fallback = c.identity_email ? std::string_view(*c.identity_email) : std::string_view();
  Result<SendReport> report = report_of(sent.status, sent.msg_id, sent.from, fallback, c.request.to, c.request.subject);
  insert_cc_fields(*report, outcome);
  return report;
}

}  // namespace zuvek::messaging
