// `inbox`: the local inbox directory without the server, as a compact listing of every stored
// message or one whole message, indented. Output carrying message text is written from wiped
// buffers only.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"

namespace zuvek::messaging {

// The first 120 bytes of the text, moved back to a character boundary.
std::string_view inbox_excerpt(std::string_view text);

// "get", "read" and "show" read the selected message (newest by default); anything else lists.
Result<void> print_local_inbox(std::string_view inbox, std::string_view action, std::optional<std::string_view> selector);

}  // namespace zuvek::messaging
