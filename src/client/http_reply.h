// HttpReply: one reply of the mail server. Every status is a reply; only the failure to get
// any reply is an error.
#pragma once

#include <cstdint>
#include <string>

namespace zuvek::client {

struct HttpReply {
  std::uint16_t status = 0;  // 0: the reply had no readable status line
  std::string body;          // UTF-8; invalid sequences became U+FFFD
  friend bool operator==(const HttpReply&, const HttpReply&) = default;
};

}  // namespace zuvek::client
