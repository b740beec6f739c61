/*
 * Posts a composed body under the own mailbox id and builds the JSON report of a send.
 */
#include "messaging/send_context.h"

#include <fmt/core.h>

#include "client/api_request.h"

namespace zuvek::messaging {

Result<client::HttpReply> SendContext::post(SecretString& body) const {
  auto reply = client::api_request(request.server, "POST", fmt::format("/v1/send/{}", mailbox_id), credential,
                                   body.view());
  // The request reads the body through a view, so the wipe has to follow it. It runs before the
  // result is looked at, so a failed request wipes the body too.
  body.wipe();
  return reply;
}

SendReport report_of(std::string_view status, std::uint64_t msg_id, std::string_view from,
                     std::string_view fallback_from, std::string_view to, std::string_view subject) {
  json::Object report;
  report["status"] = json::Value(status);
  report["msg_id"] = json::Value(msg_id);
  report["from"] = json::Value(from.empty() ? fallback_from : from);
  report["to"] = json::Value(to);
  report["subject"] = json::Value(subject);
  return json::Value(std::move(report));
}

}  // namespace zuvek::messaging
