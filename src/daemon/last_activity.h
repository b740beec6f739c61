// The last-activity marker beside the identity file: one Unix-millisecond time that `send`
// and the waiter record and the waiter's schedule reads. Advisory: it never fails a command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvek::daemon {

// The config directory joined with ".{stem}.last_activity_ms", the stem being the config
// file's name before its last '.' ("identity" when that is empty or not UTF-8, or there is no name).
std::string last_activity_path(std::string_view config_path);

// The recorded time; none when the marker is missing, unreadable or malformed.
std::optional<std::uint64_t> read_last_activity(std::string_view config_path);

// Replaces the marker in one rename through a temporary file of this process; every failure
// is swallowed and leaves the previous marker as it was.
void write_last_activity(std::string_view config_path, std::uint64_t ms);

}  // namespace zuvek::daemon
