// The one routine behind `send` and `reply`: checks the thread fields, makes the account
// ready, creates the message id and sends on the address, teammate, broadcast or external road.
#pragma once

#include "base/result.h"
#include "messaging/send_request.h"

namespace zuvek::messaging {

// The report (the summary form for "@team"). A send to one recipient that succeeds rewrites
// the last-activity marker; a broadcast or a failure does not.
Result<SendReport> send_message(const SendRequest& request);

}  // namespace zuvek::messaging
