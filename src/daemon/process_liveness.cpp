#include "daemon/process_liveness.h"

#include "platform/process_state.h"

namespace zuvek::daemon {

Result<bool> is_process_running(std::uint32_t pid) {
  auto running = platform::process_is_running(pid);
  if (!running) return Error::msg("failed to query process {}: {}", pid, running.error());
  return running;
}

}  // namespace zuvek::daemon
