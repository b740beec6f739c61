// TcpStream: one owned TCP connection, non-blocking underneath; every operation waits at most
// until the deadline it is given and then fails with an I/O error of kind TimedOut ("timed out").
#pragma once

#include <cstddef>
#include <span>

#include "base/result.h"
#include "platform/deadline.h"
#include "platform/file_descriptor.h"
#include "platform/socket_address.h"

namespace zuvek::platform {

class TcpStream {
 public:
  // Connects to address; the operating system's error when it refuses or cannot reach it.
  static Result<TcpStream> connect(const SocketAddress& address, const Deadline& deadline);

  // Writes every byte (MSG_NOSIGNAL: a peer that hung up gives EPIPE, never a signal);
  // a send of no byte fails with kind WriteZero ("write zero").
  Result<void> write_all(std::span<const char> bytes, const Deadline& deadline);

  // Reads up to buffer.size() bytes; 0 means the peer closed its side.
  Result<std::size_t> read_some(std::span<char> buffer, const Deadline& deadline);

 private:
  explicit TcpStream(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

}  // namespace zuvek::platform
