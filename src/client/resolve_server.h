// Turning the configured server text ("host:port") into the address every request of the run
// goes to. A name that is not resolved here (lookup skipped, a proxy in the way, a failed or slow
// lookup) gives the unspecified address 0.0.0.0 with the port: curl then resolves it itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "platform/socket_address.h"

namespace zuvek::client {

// Fails only with "invalid server address '{}'" (no ':') or "invalid server port in '{}'".
// A loopback name is looked up without a limit unless loopback_limit_ms is given (127.0.0.1
// when that fails); any other name within lookup_limit_ms.
Result<platform::SocketAddress> resolve_server(std::string_view server, bool skip_lookup,
                                               std::uint64_t lookup_limit_ms = 2000,
                                               std::optional<std::uint64_t> loopback_limit_ms = std::nullopt);

// True when one of HTTPS_PROXY, https_proxy, ALL_PROXY, all_proxy, HTTP_PROXY, http_proxy is set
// to valid, non-blank text.
bool proxy_env_set();

// True when no_proxy (or, when that does not count, NO_PROXY) names host, for this port.
bool no_proxy_matches(std::string_view host, std::uint16_t port);

// The same rule for a given exclusion list.
bool no_proxy_list_matches(std::string_view list, std::string_view host, std::uint16_t port);

}  // namespace zuvek::client
