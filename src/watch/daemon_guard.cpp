#include "watch/daemon_guard.h"

#include "daemon/control_lock.h"
#include "daemon/pid_record.h"
#include "daemon/process_liveness.h"
#include "daemon/stale_pid_file.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/process_id.h"
#include "store/paths.h"

namespace zuvek::watch {
namespace {

// Ok when the recorded process has ended; the refusal when it runs or cannot be judged.
Result<void> require_ended(const daemon::LoadedDaemonRecord& record) {
  auto running = daemon::is_process_running(record.pid);
  if (!running) {
    return Error::msg(
        "cannot determine whether existing daemon pid {} is running ({}); control file '{}' left untouched for "
        "manual inspection",
        record.pid, running.error(), store::display_path(record.path));
  }
  if (*running) {
    return Error::msg(
        "a background daemon (pid {}) is already polling this mailbox; inspect or run `zuvek daemon stop` before "
        "using `zuvek wait` or `zuvek pop`",
        record.pid);
  }
  return {};
}

bool is_own(const std::optional<daemon::LoadedDaemonRecord>& record) {
  return !record || record->pid == platform::current_process_id();
}

}  // namespace

Result<void> check_daemon_exclusivity(const std::string& config_path,
                                      const std::optional<store::DaemonIdentityKey>& key) {
  ZUVEK_TRY(auto record, daemon::load_daemon_record(config_path, key));
  if (is_own(record)) return {};
  ZUVEK_CHECK(require_ended(*record));

  // The lock is held only while the stale record goes; a missing config directory has no
  // daemon files to guard and is not created here.
  std::optional<daemon::DaemonControlLock> lock;
  const auto parent = platform::parent_path(config_path);
  if (parent && platform::is_directory(parent->empty() ? std::string(".") : *parent)) {
    ZUVEK_TRY(lock, daemon::acquire_daemon_control_lock(daemon::daemon_lock_path(config_path, key)));
  }
  ZUVEK_TRY(bool removed, daemon::remove_stale_pid_file(*record));
  if (removed) return {};
  // The file vanished or changed meanwhile: judge what stands there now, once.
  ZUVEK_TRY(record, daemon::load_daemon_record(config_path, key));
  if (is_own(record)) return {};
  ZUVEK_CHECK(require_ended(*record));
  ZUVEK_CHECK(daemon::remove_stale_pid_file(*record));
  return {};
}

}  // namespace zuvek::watch
