#include "platform/process_members.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/directory.h"
#include "platform/os_error.h"
#include "platform/process_handle.h"
#include "platform/process_stat.h"
#include "platform/sleep.h"

namespace zuvek::platform {
namespace {

constexpr std::uint32_t kSweepPauseMs = 10;

// True while the process lives in the group or session; false once it has ended or vanished,
// and when this user may not look at it.
Result<bool> is_live_member(std::uint32_t pid, Membership kind, std::uint32_t id) {
  auto stat = read_process_stat(pid);
  if (!stat) {
    const OsFailure* os = stat.error().os();
    if (os && (os->code == EACCES || os->code == EPERM)) return false;
    return std::move(stat).error();
  }
  if (!*stat || (*stat)->ended()) return false;
  return (kind == Membership::group ? (*stat)->group : (*stat)->session) == id;
}

Result<void> kill_member(std::uint32_t pid, std::uint32_t session) {
  ZUVEK_TRY(std::optional<ProcessHandle> process, ProcessHandle::open(pid));
  if (!process) return ok();
  // Looked at again through the open handle: the id may have passed to another process since the listing.
  ZUVEK_TRY(bool member, is_live_member(pid, Membership::session, session));
  if (!member) return ok();
  return process->kill();
}

}  // namespace

Result<std::vector<std::uint32_t>> live_members(Membership kind, std::uint32_t id) {
  ZUVEK_TRY(Directory proc, Directory::open("/proc"));
  ZUVEK_TRY(std::vector<DirectoryEntry> entries, proc.entries());
  std::vector<std::uint32_t> members;
  for (const DirectoryEntry& entry : entries) {
    const auto pid = parse_process_number(entry.name);
    if (!pid || *pid == 0) continue;
    ZUVEK_TRY(bool member, is_live_member(*pid, kind, id));
    if (member) members.push_back(*pid);
  }
  return members;
}

Result<bool> kill_session_members(std::uint32_t session, const Deadline& deadline) {
  for (;;) {
    ZUVEK_TRY(std::vector<std::uint32_t> members, live_members(Membership::session, session));
    if (members.empty()) return true;
    if (deadline.passed()) return false;
    for (std::uint32_t pid : members) ZUVEK_CHECK(kill_member(pid, session));
    sleep_milliseconds(static_cast<std::uint32_t>(std::min<std::uint64_t>(kSweepPauseMs, deadline.remaining_ms())));
  }
}

}  // namespace zuvek::platform
