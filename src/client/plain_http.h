// The plain road: one HTTP/1.1 request and reply over a fresh TCP connection, bounded by one
// deadline for the whole exchange (connecting, the loopback fallback, writing and reading).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"
#include "client/http_reply.h"
#include "client/request_reach.h"
#include "platform/deadline.h"
#include "platform/socket_address.h"

namespace zuvek::client {

struct PlainLimits {
  std::uint64_t time_limit_ms = 10000;  // fails with "http request timed out" (kind TimedOut)
  // A caller's own deadline; when it passes first the exchange fails with "deadline has elapsed".
  std::optional<platform::Deadline> outer;
  std::size_t max_reply_bytes = kMaxReplyBytes;  // header block included
};

// Sends method and path with the credential (Authorization) and the JSON body to server and
// reads the reply: leniently (status 0 for an unreadable reply) or strictly. Refuses control
// characters in method, path and credential before anything is sent.
Result<HttpReply> plain_http_exchange(const platform::SocketAddress& server, std::string_view method,
                                      std::string_view path, std::optional<std::string_view> credential,
                                      std::optional<std::string_view> body, bool strict,
                                      const PlainLimits& limits = {});

// The same exchange, and how far it got: unconnected when the connection failed other than by
// running out of time (refused, unreachable), answered when a whole reply with a readable status
// arrived (its announced length, or everything up to the server's close when none was given).
Attempt plain_http_attempt(const platform::SocketAddress& server, std::string_view method, std::string_view path,
                           std::optional<std::string_view> credential, std::optional<std::string_view> body,
                           bool strict, const PlainLimits& limits = {});

// The Host value: the server host setting and the server's port when the setting is a name,
// else the server's own address text ("127.0.0.1:8080", "[::1]:8080").
std::string host_value(const platform::SocketAddress& server, const std::optional<std::string>& setting);

// The request text (it holds the credential, so it lives in a secret buffer).
SecretString build_plain_request(std::string_view method, std::string_view path, std::string_view host,
                                 std::optional<std::string_view> credential, std::optional<std::string_view> body);

// The other loopback address to try when the setting names localhost and the connection to
// 127.0.0.1 or ::1 failed; none otherwise.
std::optional<platform::SocketAddress> loopback_fallback(const platform::SocketAddress& server,
                                                         const std::optional<std::string>& setting);

}  // namespace zuvek::client
