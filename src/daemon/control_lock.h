// The daemon control lock: the one cross-process exclusion of an identity's pid record.
// A kernel lock on the (empty, never removed) lock file that the system drops when the
// holder closes it or dies, so a file left behind blocks nobody.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "platform/file_lock.h"

namespace zuvek::daemon {

inline constexpr std::uint64_t kControlLockWaitMs = 15000;

// Held while the object lives; moving it moves the hold.
class DaemonControlLock {
 public:
  explicit DaemonControlLock(platform::FileLock lock) : lock_(std::move(lock)) {}

 private:
  platform::FileLock lock_;
};

// Opens (creating the file, never its directory) and locks lock_path, trying for up to
// wait_ms. Fails with "failed to open daemon control lock '{}': {}" or "timed out acquiring
// daemon control lock '{}' after {wait_ms}ms".
Result<DaemonControlLock> acquire_daemon_control_lock(const std::string& lock_path,
                                                      std::uint64_t wait_ms = kControlLockWaitMs);

}  // namespace zuvek::daemon
