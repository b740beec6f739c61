#include "platform/process_state.h"

#include <cerrno>
#include <limits>
#include <string>

#include <signal.h>
#include <sys/types.h>

#include "platform/files.h"
#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

constexpr std::uint32_t kKernelPidLimit = 4194304;  // the kernel's own ceiling for pid_max

// The state letter of /proc/PID/stat: the field after the command name, which may itself
// hold spaces and parentheses, so it is found after the last ')'.
std::optional<char> stat_state(std::string_view stat) {
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos || close + 2 >= stat.size()) return std::nullopt;
  return stat[close + 2];
}

}  // namespace

std::uint32_t largest_process_id() {
  auto text = read_file("/proc/sys/kernel/pid_max");
  if (!text) return kKernelPidLimit;
  std::uint64_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > kKernelPidLimit) return kKernelPidLimit;
  }
  return value == 0 ? kKernelPidLimit : static_cast<std::uint32_t>(value);
}

Result<bool> process_is_running(std::uint32_t pid) {
  // kill(0, ...) and kill(-n, ...) address process groups: such ids never reach it.
  if (pid == 0 || pid > largest_process_id() ||
      pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) {
    return false;
  }
  if (::kill(static_cast<pid_t>(pid), 0) != 0) {
    if (errno == EPERM) return true;
    if (errno == ESRCH) return false;
    return last_os_error();
  }
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) {
    const OsFailure* os = stat.error().os();
    // Gone between the two looks; any other refusal leaves the signal's answer standing.
    return !(os && os->code == ENOENT) && !(os && os->code == ESRCH);
  }
  const auto state = stat_state(*stat);
  return !(state && (*state == 'Z' || *state == 'X'));
}

}  // namespace zuvek::platform
