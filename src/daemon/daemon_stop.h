// Ending a verified daemon: SIGTERM to its process group (the waiter stops at its next safe
// point and releases its locks), then SIGKILL when it is still there after 4 s.
#pragma once

#include <string>

#include "base/result.h"
#include "platform/process_handle.h"

namespace zuvek::daemon {

inline constexpr std::uint64_t kStopGraceMs = 4000;
inline constexpr std::uint64_t kKillConfirmMs = 1000;

// Success once the process has ended. Fails with "failed to stop daemon pid {} ({}); control
// file '{}' left untouched for manual inspection", "sent stop signal to daemon pid {}, but
// cannot confirm whether it exited ({}); ..." or "... but process is still running after
// 5000ms; ...".
Result<void> stop_daemon_process(const platform::ProcessHandle& process, const std::string& control_file,
                                 std::uint64_t grace_ms = kStopGraceMs);

}  // namespace zuvek::daemon
