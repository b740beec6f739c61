// HttpReply: one reply of the mail server. Every status is a reply; only the failure to get
// any reply is an error.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/secret.h"

namespace zuvek::client {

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
