/*
 * Polls the descriptor together with the stop signal's descriptor, if there is one, and loops
 * until one of them or the deadline decides. The stop state is fetched anew each round and comes
 * before readiness.
 */
#include "platform/poll_wait.h"

#include <poll.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/stop_signal.h"

namespace zuvek::platform {

Result<bool> wait_ready(int fd, Readiness readiness, const Deadline& deadline) {
  for (;;) {
    const StopWatch stop = stop_watch();
    if (stop.ends_wait) return stopped_error();
    pollfd entries[2] = {{fd, static_cast<short>(readiness == Readiness::readable ? POLLIN : POLLOUT), 0},
                         {stop.descriptor, POLLIN, 0}};
    const int n = ::poll(entries, stop.descriptor >= 0 ? 2 : 1, stop.bound(deadline).poll_timeout());
    if (n > 0 && stop.descriptor >= 0 && entries[1].revents != 0) continue;  // judged at the top
    if (n > 0) return true;
    if (n == 0) {
      // The stop watch has a say in the timeout, so only the caller's own deadline may end the
      // wait as false.
      if (deadline.passed()) return false;
      continue;
    }
    if (errno != EINTR) return last_os_error();
  }
}

}  // namespace zuvek::platform
