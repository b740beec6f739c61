// Writing the pid record of a daemon just started, and taking the start back when the record
// cannot be stored: a daemon nobody can find would run on unmanaged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/child_process.h"

namespace zuvek::daemon {

// Stores the record atomically and releases the child (it runs on); returns its pid. When the
// record cannot be stored the child is killed and waited for, and the error says so: "failed
// to write daemon pid record '{}': {}; rolled back spawned child pid {}", or "...; attempted
// rollback of spawned child pid {} (kill={}, wait={}); inspect manually".
Result<std::uint32_t> write_daemon_pid_record(platform::ChildProcess child, const std::string& pid_path,
                                              std::string_view email, std::uint64_t mailbox_id,
                                              std::string_view config_text);

}  // namespace zuvek::daemon
