// HttpReply: one reply of the mail server. Every status is a reply; only the failure to get
// any reply is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/secret.h"

namespace zuvek::client {

// The most a reply may hold (on the plain road, its header block included); one byte more fails
// with "http response exceeded maximum allowed size".
inline constexpr std::size_t kMaxReplyBytes = 2 * 1024 * 1024;
// The mailbox probe and fetch: a full queue of sealed mail is far larger than any other reply.
inline constexpr std::size_t kMaxMailboxReplyBytes = 32 * 1024 * 1024;

struct HttpReply {
  HttpReply() = default;
  HttpReply(std::uint16_t status_code, std::string_view body_text) : status(status_code), body(body_text) {}
  HttpReply(std::uint16_t status_code, SecretString body_text) : status(status_code), body(std::move(body_text)) {}

  std::uint16_t status = 0;  // 0: the reply had no readable status line
  // UTF-8 (invalid sequences became U+FFFD). A reply may carry a mailbox token, so the body is
  // wiped when it is released.
  SecretString body;
  friend bool operator==(const HttpReply&, const HttpReply&) = default;
};

}  // namespace zuvek::client
