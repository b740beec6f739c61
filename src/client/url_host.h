// Tests on host texts: whether a host names this machine, and the host part of a URL.
#pragma once

#include <optional>
#include <string_view>

namespace zuvek::client {

// True for "localhost" and any name ending in ".localhost" (any case, trailing dots and
// surrounding brackets or white space ignored), 127.x.x.x, ::1 and ::ffff:127.x.x.x.
bool is_loopback_host(std::string_view host);

// The host of a URL: after "://", before the first '/', '?' or '#', after the last '@', inside
// brackets for IPv6 (none when the bracket is not closed), before the last ':' otherwise.
std::optional<std::string_view> host_of_url(std::string_view url);

}  // namespace zuvek::client
