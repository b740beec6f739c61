// The process-wide server host: the host part of the configured server, stored once by the
// front's start-up and read by the request code and the identity store. Never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvek {

// Stores a copy of host, replacing any earlier value (an empty text stays an empty text).
void set_server_host(std::string_view host);

// A copy of the stored host, or none when nothing was stored.
std::optional<std::string> get_server_host();

}  // namespace zuvek
