// What the account commands use of the server client: the resolved address and one request.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"
#include "client/api_request.h"

namespace zuvek::account {

using Server = platform::SocketAddress;
using client::HttpReply;

// One request through the client's request operation; HTTP error statuses are ordinary replies.
inline Result<HttpReply> request(const Server& server, std::string_view method, std::string_view path,
                                 std::optional<std::string_view> credential, std::optional<std::string_view> body) {
  return client::api_request(server, method, path, credential, body);
}

}  // namespace zuvek::account
