#include "platform/poll_wait.h"

#include <poll.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/stop_signal.h"

namespace zuvek::platform {

Result<bool> wait_ready(int fd, Readiness readiness, const Deadline& deadline) {
  const int stop = stop_watch_descriptor();
  pollfd entries[2] = {{fd, static_cast<short>(readiness == Readiness::readable ? POLLIN : POLLOUT), 0},
                       {stop, POLLIN, 0}};
  for (;;) {
    const int timeout = deadline.poll_timeout();
    const int n = ::poll(entries, stop >= 0 ? 2 : 1, timeout);
    if (n > 0 && entries[1].revents != 0) return stopped_error();
    if (n > 0) return true;
    if (n == 0) {
      if (deadline.passed()) return false;
      continue;
    }
    if (errno != EINTR) return last_os_error();
  }
}

}  // namespace zuvek::platform
