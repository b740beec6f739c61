// The one request operation: every call to the mail server goes through api_request, which
// picks the road (plain HTTP for loopback or when allowed, HTTPS through curl otherwise) and
// makes up to three attempts. An HTTP status is always a reply; only transport failures are errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "client/http_reply.h"
#include "client/request_reach.h"
#include "platform/socket_address.h"

namespace zuvek::client {

enum class Road { plain, https };

// The unspecified address always goes through curl; a loopback address (127.0.0.0/8, ::1) is
// plain; any other address is plain only when ZUVEK_INSECURE_HTTP is "1" or "true" in any case.
Road choose_road(const platform::SocketAddress& server);

struct RetryPolicy {
  int attempts = 3;
  std::uint64_t attempt_limit_ms = 10000;  // each attempt's own time limit
  std::uint32_t sleep_step_ms = 150;       // after failure i (from 0): (i + 1) steps
};

// Sends the request; on a transport error sleeps and tries again (also sleeping after the last
// failure), then returns the last attempt's error unchanged. Once a stop signal has arrived (in
// a run that handles them) it neither sleeps nor tries again: the error is stopped_error().
// Control characters in method, path, credential or the server host setting are refused at
// once, without any attempt. A reply over max_reply_bytes fails with "http response exceeded
// maximum allowed size".
Result<HttpReply> api_request(const platform::SocketAddress& server, std::string_view method, std::string_view path,
                              std::optional<std::string_view> credential, std::optional<std::string_view> body,
                              const RetryPolicy& policy = {}, std::size_t max_reply_bytes = kMaxReplyBytes);

// api_request's result, and whether one of its attempts may have reached the server without
// its whole answer arriving: every ending but a connection that could not be made and a whole
// reply (a time-out, a connection broken after the request was written, a stop, a failed curl).
struct RequestOutcome {
  Result<HttpReply> reply;
  bool answer_lost = false;
};
RequestOutcome api_request_outcome(const platform::SocketAddress& server, std::string_view method,
                                   std::string_view path, std::optional<std::string_view> credential,
                                   std::optional<std::string_view> body, const RetryPolicy& policy = {},
                                   std::size_t max_reply_bytes = kMaxReplyBytes);

}  // namespace zuvek::client
