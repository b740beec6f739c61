#include "platform/std_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/signals.h"
#include "platform/stop_signal.h"

namespace zuvek::platform {
namespace {

enum class Kind { whole, pipe, socket };

// Regular files and terminals keep the plain write: a log must not lose lines to a stop, and
// a terminal that waits is a person's choice.
Result<Kind> kind_of(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return last_os_error();
  if (S_ISFIFO(info.st_mode)) return Kind::pipe;
  if (S_ISSOCK(info.st_mode)) return Kind::socket;
  return Kind::whole;
}

// One piece that cannot block once poll found room: a pipe takes up to PIPE_BUF bytes at once
// into the page it reported free; a socket is asked not to wait.
ssize_t put_piece(int descriptor, Kind kind, std::string_view bytes) {
  const std::size_t size = std::min<std::size_t>(bytes.size(), PIPE_BUF);
  if (kind == Kind::socket) return ::send(descriptor, bytes.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return ::write(descriptor, bytes.data(), size);
}

}  // namespace

Result<void> SharedOutput::write(std::string_view bytes) {
  ZUVEK_TRY(const Kind kind, kind_of(descriptor_));
  if (kind == Kind::whole) return write_all_to(descriptor_, bytes);
  const StopInterrupts interrupts;
  while (!bytes.empty()) {
    const StopWatch stop = stop_watch();
    if (stop.descriptor < 0 && !stop.cut_off && !stop.ends_wait) return write_all_to(descriptor_, bytes);
    if (stop.ends_wait && torn_) return stopped_error();
    pollfd entries[2] = {{descriptor_, POLLOUT, 0}, {stop.descriptor, POLLIN, 0}};
    const std::optional<Deadline> bound = stop.bound(std::optional<Deadline>());
    const int timeout = stop.ends_wait ? 0 : bound ? bound->poll_timeout() : -1;
    const int n = ::poll(entries, stop.descriptor >= 0 ? 2 : 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (entries[0].revents == 0) {
      if (!stop.ends_wait) continue;  // the stop or the cut-off: judged at the top
      return stopped_error();  // given up; when half-way, torn_ stays set
    }
    const ssize_t written = put_piece(descriptor_, kind, bytes);
    if (written < 0) {
      // EAGAIN: another holder made the description non-blocking, or another writer took the room.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return last_os_error();
    }
    if (written == 0) return os_error(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(written));
    torn_ = !bytes.empty();
  }
  return ok();
}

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

Result<void> write_stdout(std::string_view bytes) {
  static SharedOutput output(STDOUT_FILENO);
  return output.write(bytes);
}

void write_stderr(std::string_view bytes) {
  static SharedOutput output(STDERR_FILENO);
  (void)output.write(bytes);
}

bool standard_input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace zuvek::platform
