// Host-name lookup through the system resolver, optionally bounded in time. A bounded lookup
// that outlives its limit is abandoned (left to the resolver's own thread), never waited for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/socket_address.h"

namespace zuvek::platform {

// The addresses of host with port, in the resolver's order (TCP entries only). Fails with the
// resolver's message, or with an I/O error of kind TimedOut when limit_ms passed first.
Result<std::vector<SocketAddress>> lookup_host(std::string_view host, std::uint16_t port,
                                               std::optional<std::uint64_t> limit_ms);

}  // namespace zuvek::platform
