/*
 * Connects, sends and receives by trying the system call first on a non-blocking socket and
 * polling through wait_ready only when the call cannot finish yet. Each poll gets the caller's one
 * deadline, so retries do not stretch the total wait. An error from wait_ready passes to the
 * caller as it is, while a wait that merely ran out becomes the timed-out error.
 */
#include "platform/tcp_stream.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io_error.h"
#include "platform/native_socket_address.h"
#include "platform/os_error.h"
#include "platform/poll_wait.h"
#include "platform/signals.h"

namespace zuvek::platform {
namespace {

Error timed_out() { return io_error(kTimedOut, "timed out"); }

}  // namespace

Result<TcpStream> TcpStream::connect(const SocketAddress& address, const Deadline& deadline) {
  ignore_sigpipe();
  const NativeSocketAddress native = to_native(address);
  FileDescriptor fd(::socket(native.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return last_os_error();
  if (::connect(fd.get(), native.get(), native.length) == 0) return TcpStream(std::move(fd));
  // After EINTR the kernel carries on connecting, so both cases wait for the outcome instead of
  // calling connect again.
  if (errno != EINPROGRESS && errno != EINTR) return last_os_error();
  ZUVEK_TRY(bool ready, wait_ready(fd.get(), Readiness::writable, deadline));
  if (!ready) return timed_out();
  // Writable means only that the attempt has ended. SO_ERROR tells how: 0 for connected, otherwise
  // the errno of the failure.
  int failure = 0;
  socklen_t length = sizeof failure;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return last_os_error();
  if (failure != 0) return os_error(failure);
  return TcpStream(std::move(fd));
}

Result<void> TcpStream::write_all(std::span<const char> bytes, const Deadline& deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      // A send may take fewer bytes than offered: if 1000 of 1500 went out, the next round offers
      // the last 500.
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent == 0) return io_error(kWriteZero, "write zero");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return last_os_error();
    ZUVEK_TRY(bool ready, wait_ready(fd_.get(), Readiness::writable, deadline));
    if (!ready) return timed_out();
  }
  return ok();
}

Result<std::size_t> TcpStream::read_some(std::span<char> buffer, const Deadline& deadline) {
  for (;;) {
    const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return last_os_error();
    ZUVEK_TRY(bool ready, wait_ready(fd_.get(), Readiness::readable, deadline));
    if (!ready) return timed_out();
  }
}

}  // namespace zuvek::platform
