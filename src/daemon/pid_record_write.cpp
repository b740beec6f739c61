#include "daemon/pid_record_write.h"

#include <fmt/core.h>

#include "daemon/pid_record.h"
#include "store/file_writes.h"
#include "store/paths.h"

namespace zuvek::daemon {
namespace {

std::string outcome_text(const Result<void>& kill) { return kill ? "ok" : fmt::format("error: {}", kill.error()); }

std::string outcome_text(const Result<platform::ExitStatus>& wait) {
  if (!wait) return fmt::format("error: {}", wait.error());
  if (wait->signal) return fmt::format("ok (ended by signal {})", *wait->signal);
  return fmt::format("ok (exit status {})", wait->code.value_or(-1));
}

}  // namespace

Result<std::uint32_t> write_daemon_pid_record(platform::ChildProcess child, const std::string& pid_path,
                                              std::string_view email, std::uint64_t mailbox_id,
                                              std::string_view config_text) {
  const auto pid = static_cast<std::uint32_t>(child.pid());
  const std::string text =
      serialize_daemon_pid_record(DaemonPidRecord{pid, std::string(email), mailbox_id, std::string(config_text)});
  auto stored = store::replace_file_atomically(pid_path, text);
  if (stored) {
    child.release();
    return pid;
  }
  const std::string path = store::display_path(pid_path);
  const Result<void> kill = child.terminate();
  const Result<platform::ExitStatus> wait = child.wait();
  if (kill && wait)
    return Error::msg("failed to write daemon pid record '{}': {}; rolled back spawned child pid {}", path,
                      stored.error(), pid);
  return Error::msg("failed to write daemon pid record '{}': {}; attempted rollback of spawned child pid {} (kill={}, "
                    "wait={}); inspect manually",
                    path, stored.error(), pid, outcome_text(kill), outcome_text(wait));
}

}  // namespace zuvek::daemon
