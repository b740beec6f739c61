#include "daemon/stale_pid_file.h"

#include "platform/file_system.h"
#include "platform/files.h"
#include "store/paths.h"

namespace zuvek::daemon {

Result<bool> remove_stale_pid_file(const LoadedDaemonRecord& record) {
  auto bytes = platform::read_file(record.path);
  if (!bytes) {
    if (platform::is_not_found(bytes.error())) return false;
    return Error::msg("failed to verify daemon pid file '{}' before removal: {}", store::display_path(record.path),
                      bytes.error());
  }
  if (*bytes != record.bytes) return false;
  auto removed = platform::remove_file(record.path);
  if (removed) return true;
  if (platform::is_not_found(removed.error())) return false;
  return Error::msg("failed to remove stale daemon pid file '{}': {}", store::display_path(record.path),
                    removed.error());
}

}  // namespace zuvek::daemon
