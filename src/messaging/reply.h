// `reply`: answers a stored message, with a receipt only after proving that the message was
// addressed to this mailbox and signed by its pinned sender, through the send routine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "messaging/send_request.h"
#include "platform/socket_address.h"

namespace zuvek::messaging {

// What the front's option stage gathered.
struct ReplyRequest {
  std::string inbox;     // as given, shown in messages
  std::string selector;  // "latest" by default
  std::optional<std::string> receipt;
  std::optional<std::string> next;
  std::optional<std::string> subject;
  bool require_next = false;
  platform::SocketAddress server;
  std::string config_path;
  std::string_view text;
};

// The target's subject as the answer's: kept when it begins with "re:" in any case, else "Re: {}".
std::string reply_subject(std::string_view subject);

Result<SendReport> reply_message(const ReplyRequest& request);

}  // namespace zuvek::messaging
