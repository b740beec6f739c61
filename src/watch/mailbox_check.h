// One mailbox check of the wait loop: the wake datagram, then (unless its reply settles it) a
// probe or fetch of "/v1/messages/{id}", and what its status means. pop goes through
// api_request with its retries and ends on any failure; wait makes one direct attempt and
// leaves transient failures to the back-off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "crypto/digest.h"
#include "platform/deadline.h"
#include "platform/socket_address.h"
#include "platform/udp_socket.h"
#include "watch/poll_response.h"
#include "watch/wake_datagram.h"
#include "watch/wake_mode.h"

namespace zuvek::watch {

struct MailboxAccess {
  platform::SocketAddress server;
  std::uint64_t mailbox_id = 0;
  std::string_view token;
  crypto::Sha256Digest token_digest{};
  platform::UdpSocket* socket = nullptr;  // none: every check fetches
  bool pop_mode = false;
};

// What one check left for the schedule, and the batch when the server sent one.
struct CheckResult {
  bool succeeded = false;
  std::optional<std::string> failure_text;  // transient: retried after a back-off
  std::uint16_t hint_secs = 0;
  std::optional<PollResponse> response;
};

// True for the failures a wait retries: connection refused, reset or aborted, unreachable
// host or network, broken pipe, time-outs, interruptions, an early end of the reply, and curl's
// network exit codes (35 only for a reset, an early end or an abort).
bool is_transient_poll_error(const Error& error);

// One check with the effective mode. `deadline` is the run's, for wait with a time-out. A fatal
// answer ends the run with its error (some also written as "zuvek error: {}" lines first); a
// watched stop signal fails it with the stop error.
Result<CheckResult> check_mailbox(const MailboxAccess& access, WakeMode mode,
                                  const std::optional<platform::Deadline>& deadline);

}  // namespace zuvek::watch
