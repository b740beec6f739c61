#include "platform/std_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/signals.h"

namespace zuvek::platform {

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

Result<void> write_stdout(std::string_view bytes) { return write_all_to(STDOUT_FILENO, bytes); }

void write_stderr(std::string_view bytes) { (void)write_all_to(STDERR_FILENO, bytes); }

bool standard_input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace zuvek::platform
