#include "platform/std_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/os_error.h"
#include "platform/signals.h"

namespace zuvek::platform {
namespace {

Result<void> write_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (n == 0) return os_error(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

}  // namespace

void prepare_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, since the lower ones are open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  ignore_sigpipe();
}

Result<void> write_stdout(std::string_view bytes) { return write_fd(STDOUT_FILENO, bytes); }

void write_stderr(std::string_view bytes) { (void)write_fd(STDERR_FILENO, bytes); }

}  // namespace zuvek::platform
