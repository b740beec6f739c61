#include "daemon/daemon_stop.h"

#include "store/paths.h"

namespace zuvek::daemon {
namespace {


Error refused(std::uint32_t pid, std::string_view reason, const std::string& file) {
  return Error::msg("failed to stop daemon pid {} ({}); control file '{}' left untouched for manual inspection", pid,
                    reason, file);
}

// True once the process ended within ms.
Result<bool> confirm_end(const platform::ProcessHandle& process, std::uint64_t ms, const std::string& file) {
  auto ended = process.wait_end(platform::Deadline::after_ms(ms));
  if (!ended)
    return Error::msg("sent stop signal to daemon pid {}, but cannot confirm whether it exited ({}); control file "
                      "'{}' left untouched for manual inspection",
                      process.pid(), ended.error(), file);
  return *ended;
}

}  // namespace

Result<void> stop_daemon_process(const platform::ProcessHandle& process, const std::string& control_file,
                                 std::uint64_t grace_ms) {
  const std::string file = store::display_path(control_file);
  const std::uint32_t pid = process.pid();
  if (auto sent = process.terminate_group(); !sent)
    return refused(pid, fmt::format("failed to send SIGTERM to pid {}: {}", pid, sent.error()), file);
  ZUVEK_TRY(bool ended, confirm_end(process, grace_ms, file));
  if (ended) return ok();
  if (auto sent = process.kill_group(); !sent)
    return refused(pid, fmt::format("failed to send SIGKILL to pid {}: {}", pid, sent.error()), file);
  ZUVEK_TRY(ended, confirm_end(process, kKillConfirmMs, file));
  if (ended) return ok();
  return Error::msg("sent stop signal to daemon pid {}, but process is still running after {}ms; control file '{}' "
                    "left untouched for manual inspection",
                    pid, kStopGraceMs + kKillConfirmMs, file);
}

}  // namespace zuvek::daemon
