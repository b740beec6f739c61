#include "platform/process_state.h"

#include <cerrno>
#include <limits>
#include <string>

#include <signal.h>
#include <sys/types.h>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process_stat.h"

namespace zuvek::platform {
namespace {

constexpr std::uint32_t kKernelPidLimit = 4194304;  // the kernel's own ceiling for pid_max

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
  auto stat = read_process_stat(pid);
  // Any refusal to show it, or a text of another shape, leaves the signal's answer standing.
  if (!stat) return true;
  // Gone between the two looks, or ended and only waiting to be reaped.
  return *stat && !(*stat)->ended();
}

}  // namespace zuvek::platform
