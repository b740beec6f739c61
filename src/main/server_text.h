// The server text of a run (host and port joined by ':') and the wait time-out, both read
// from the words as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/mail_domain.h"

namespace zuvek::cli {

// Trimmed; leading "https://" repetitions, then "http://" ones, and trailing '/' removed;
// ":443" appended when no ':' is left.
std::string normalize_server_text(std::string_view given);

// The part before the last ':', every leading and trailing '[' and ']' removed.
std::string server_host_of(std::string_view server_text);

// A --timeout value: an unsigned decimal with one optional leading '+'; anything else, or an
// overflow, gives 60. The result 0 means no time-out.
std::uint64_t parse_wait_timeout(std::optional<std::string_view> value);

}  // namespace zuvek::cli
