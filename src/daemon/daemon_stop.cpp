#include "daemon/daemon_stop.h"

#include "platform/process_members.h"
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

// The leader's end does not end the rest of its session: a hook's child that ignores SIGTERM,
// or one in a group of its own, would run on. The session's id cannot pass to anyone else while
// a member lives, and the sweep ends once it has, so it reaches only what the daemon started.
Result<void> end_session(const platform::ProcessHandle& process, const std::string& file) {
  const std::uint32_t pid = process.pid();
  auto swept = platform::kill_session_members(process, platform::Deadline::after_ms(kKillConfirmMs));
  if (!swept) return refused(pid, fmt::format("failed to end the rest of session {}: {}", pid, swept.error()), file);
  if (*swept) return ok();
  return Error::msg("sent stop signal to daemon pid {}, but processes of its session are still running after {}ms; "
                    "control file '{}' left untouched for manual inspection",
                    pid, kKillConfirmMs, file);
}

Result<void> end_leader(const platform::ProcessHandle& process, const std::string& file, std::uint64_t grace_ms) {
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

}  // namespace

Result<void> stop_daemon_process(const platform::ProcessHandle& process, const std::string& control_file,
                                 std::uint64_t grace_ms) {
  const std::string file = store::display_path(control_file);
  const std::uint32_t pid = process.pid();
  // Asked while it lives: afterwards its id says nothing.
  auto session = process.leads_session();
  if (!session)
    return refused(pid, fmt::format("failed to query the session of pid {}: {}", pid, session.error()), file);
  ZUVEK_CHECK(end_leader(process, file, grace_ms));
  if (*session) ZUVEK_CHECK(end_session(process, file));
  return ok();
}

}  // namespace zuvek::daemon
