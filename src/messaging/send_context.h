// What every road of one send shares: the request and the values derived from the ready
// identity, fixed before a road is chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "client/http_reply.h"
#include "messaging/envelope.h"
#include "messaging/send_request.h"

namespace zuvek::messaging {

struct SendContext {
  const SendRequest& request;
  std::uint64_t mailbox_id;
  std::string_view credential;
  const std::optional<std::string>& identity_email;
  std::string_view privkey_hex;
  std::string message_id;
  std::string recipient;   // normalised
  std::string own_domain;

  MessageContent content(const ThreadFields& thread) const {
    return MessageContent{request.subject, request.text, message_id, thread};
  }
  // POST /v1/send/{own id} with the body, which is wiped once the request has finished.
  Result<client::HttpReply> post(SecretString& body) const;
};

// The report's common keys: status and msg_id of the reply, from (else the fallback), to, subject.
SendReport report_of(std::string_view status, std::uint64_t msg_id, std::string_view from,
                     std::string_view fallback_from, std::string_view to, std::string_view subject);

// The address road: key lookup, pin, seal, post, and the cc copy when one is due.
Result<SendReport> send_to_address(const SendContext& context);

// Unsealed mail to an address outside the service.
Result<SendReport> send_external(const SendContext& context);

// A team handle: "team" broadcasts to every other teammate, any other handle sends to one.
Result<SendReport> send_to_team(const SendContext& context, std::string_view handle);

}  // namespace zuvek::messaging
