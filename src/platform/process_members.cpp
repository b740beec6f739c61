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

// True once a process other than the leader has the session's id. The id became free only
// when no member of the session was left, and nothing can join a session that has none, so
// whatever now shows in a session of this id is a stranger's.
Result<bool> id_passed_on(const ProcessHandle& leader) {
  // Asked in this order: once reaped, the leader can no longer be the one that has its id.
  ZUVEK_TRY(bool reaped, leader.reaped());
  if (!reaped) return false;
  auto stat = read_process_stat(leader.pid());
  if (!stat) {
    const OsFailure* os = stat.error().os();
    if (os && (os->code == EACCES || os->code == EPERM)) return true;
    return std::move(stat).error();
  }
  return stat->has_value();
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

Result<bool> kill_session_members(const ProcessHandle& leader, const Deadline& deadline) {
  const std::uint32_t session = leader.pid();
  for (;;) {
    ZUVEK_TRY(std::vector<std::uint32_t> members, live_members(Membership::session, session));
    if (members.empty()) return true;
    ZUVEK_TRY(bool over, id_passed_on(leader));
    if (over) return true;
    if (deadline.passed()) return false;
    for (std::uint32_t pid : members) {
      ZUVEK_TRY(std::optional<ProcessHandle> process, ProcessHandle::open(pid));
      if (!process) continue;
      // Looked at again through the open handle: the id may have passed to another process since the listing.
      ZUVEK_TRY(bool member, is_live_member(pid, Membership::session, session));
      if (!member) continue;
      // And the session's own id, after that: a session of this id is a stranger's once the id has passed on.
      ZUVEK_TRY(over, id_passed_on(leader));
      if (over) return true;
      ZUVEK_CHECK(process->kill());
    }
    sleep_milliseconds(static_cast<std::uint32_t>(std::min<std::uint64_t>(kSweepPauseMs, deadline.remaining_ms())));
  }
}

}  // namespace zuvek::platform
