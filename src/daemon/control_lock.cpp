#include "daemon/control_lock.h"

#include "store/paths.h"

namespace zuvek::daemon {

Result<DaemonControlLock> acquire_daemon_control_lock(const std::string& lock_path, std::uint64_t wait_ms) {
  auto lock = platform::acquire_file_lock(lock_path, platform::LockFileCreation::Create, wait_ms);
  if (!lock) {
    return Error::msg("failed to open daemon control lock '{}': {}", store::display_path(lock_path), lock.error());
  }
  if (!*lock) {
    // The message names the configured wait, not the time measured.
    return Error::msg("timed out acquiring daemon control lock '{}' after {}ms", store::display_path(lock_path),
                      wait_ms);
  }
  return DaemonControlLock(std::move(**lock));
}

}  // namespace zuvek::daemon
