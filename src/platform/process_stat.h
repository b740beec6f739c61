// The fields of /proc/PID/stat that say whether a process has ended and which process group
// and session it belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace zuvek::platform {

struct ProcessStat {
  char state = '?';
  std::uint32_t group = 0;
  std::uint32_t session = 0;
  // A zombie (Z) or a dead process (X) has ended; only its reaping is left, which is its parent's.
  bool ended() const { return state == 'Z' || state == 'X'; }
};

// A process, group or session id as /proc writes it (decimal digits); none for anything else.
std::optional<std::uint32_t> parse_process_number(std::string_view text);

// The fields of the file's text; none when it does not have their shape.
std::optional<ProcessStat> parse_process_stat(std::string_view text);

// The fields of process pid; none when no such process exists (or it vanished meanwhile).
// Fails with the operating system's error, or EINVAL for a text of another shape.
Result<std::optional<ProcessStat>> read_process_stat(std::uint32_t pid);

}  // namespace zuvek::platform
