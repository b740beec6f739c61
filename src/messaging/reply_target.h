// Choosing the stored message that `reply` answers and `inbox read` shows.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/inbox_mail.h"

namespace zuvek::messaging {

// The first entry whose file name holds the selector (exact bytes) or whose lowercased `from`
// holds the lowercased selector.
std::optional<std::size_t> match_message_entry(const std::vector<store::InboxMailEntry>& entries,
                                               std::string_view selector, std::string_view lowered);

// The selector (trimmed; "latest" by default) as a path, a mail file name, a message id,
// "latest", an index from 1 (newest) or a part of a file name or sender; inbox as given.
Result<store::InboxMailEntry> resolve_target_message(std::string_view inbox, std::string_view selector);

}  // namespace zuvek::messaging
