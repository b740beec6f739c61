// Removing a pid record whose process has ended, only while the file still holds exactly
// what was loaded. The caller holds the control lock and has judged the process itself.
#pragma once

#include "base/result.h"
#include "daemon/pid_record.h"

namespace zuvek::daemon {

// True when the file was removed; false when it is gone or its bytes changed since loading
// (the file is then left alone). Fails with "failed to verify daemon pid file '{}' before
// removal: {}" or "failed to remove stale daemon pid file '{}': {}".
Result<bool> remove_stale_pid_file(const LoadedDaemonRecord& record);

}  // namespace zuvek::daemon
