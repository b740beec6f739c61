/*
 * Sends and receives single datagrams on a non-blocking socket that open binds before handing it
 * out, so local_address has a port to report from the start. Calls cut short by a signal are
 * repeated. Only receive waits for readiness; a send that would block returns the system's error
 * at once.
 */
#include "platform/udp_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/deadline.h"
#include "platform/native_socket_address.h"
#include "platform/os_error.h"
#include "platform/poll_wait.h"

namespace zuvek::platform {

Result<UdpSocket> UdpSocket::open(SocketAddress::Family family) {
  // Port 0 lets the kernel pick a free port.
  const SocketAddress any = family == SocketAddress::Family::v4 ? SocketAddress::v4({0, 0, 0, 0}, 0)
                                                                 : SocketAddress::v6({}, 0);
  const NativeSocketAddress native = to_native(any);
  FileDescriptor fd(::socket(native.storage.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return last_os_error();
  if (::bind(fd.get(), native.get(), native.length) != 0) return last_os_error();
  return UdpSocket(std::move(fd));
}

Result<SocketAddress> UdpSocket::local_address() const {
  NativeSocketAddress native;
  // getsockname reads length as the room available and overwrites it with the size used, so it
  // must be set before the call.
  native.length = sizeof native.storage;
  if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&native.storage), &native.length) != 0)
    return last_os_error();
  return *from_native(native.get());
}

Result<void> UdpSocket::connect_to(const SocketAddress& peer) {
  const NativeSocketAddress native = to_native(peer);
  for (;;) {
    if (::connect(fd_.get(), native.get(), native.length) == 0) return ok();
    if (errno != EINTR) return last_os_error();
  }
}

Result<void> UdpSocket::send(std::span<const std::uint8_t> datagram) {
  for (;;) {
    if (::send(fd_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0) return ok();
    if (errno != EINTR) return last_os_error();
  }
}

Result<void> UdpSocket::send_to(std::span<const std::uint8_t> datagram, const SocketAddress& destination) {
  const NativeSocketAddress native = to_native(destination);
  for (;;) {
    if (::sendto(fd_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL, native.get(), native.length) >= 0)
      return ok();
    if (errno != EINTR) return last_os_error();
  }
}

Result<std::optional<std::size_t>> UdpSocket::receive(std::span<std::uint8_t> buffer, std::uint64_t timeout_ms) {
  // Fixed once before the loop, so that interrupted calls and wakeups without a datagram do not
  // restart the timeout.
  const Deadline deadline = Deadline::after_ms(timeout_ms);
  for (;;) {
    // MSG_TRUNC makes recv report the datagram's real length, so a longer one is not taken for a fit.
    const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_TRUNC);
    // The result can exceed the buffer: a 900-byte datagram read into 512 bytes returns 900, with
    // only 512 stored, so callers must compare before using it as a length. An empty datagram
    // gives 0, which differs from the empty optional of a timeout.
    if (got >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(got));
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return last_os_error();
    ZUVEK_TRY(bool ready, wait_ready(fd_.get(), Readiness::readable, deadline));
    if (!ready) return std::optional<std::size_t>();
  }
}

}  // namespace zuvek::platform
