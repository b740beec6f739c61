// Ending a verified daemon and what it started: SIGTERM to its process group (the waiter stops
// at its next safe point and releases its locks), SIGKILL when it is still there after 4 s, and
// once it has ended, SIGKILL to whatever is left in the session it leads (a hook's child that
// ignored the SIGTERM or left the group). A process that left the session on purpose is left alone.
#pragma once

#include <string>

#include "base/result.h"
#include "platform/process_handle.h"

namespace zuvek::daemon {

inline constexpr std::uint64_t kStopGraceMs = 4000;
inline constexpr std::uint64_t kKillConfirmMs = 1000;

// Success once the process and the rest of its session have ended. Fails with "failed to stop
// daemon pid {} ({}); control file '{}' left untouched for manual inspection", "sent stop
// signal to daemon pid {}, but cannot confirm whether it exited ({}); ...", "... but process is
// still running after 5000ms; ..." or "... but processes of its session are still running
// after 1000ms; ...".
Result<void> stop_daemon_process(const platform::ProcessHandle& process, const std::string& control_file,
                                 std::uint64_t grace_ms = kStopGraceMs);

}  // namespace zuvek::daemon
