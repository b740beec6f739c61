// UdpSocket: one owned UDP socket bound to an ephemeral port of the family's unspecified address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "platform/file_descriptor.h"
#include "platform/socket_address.h"

namespace zuvek::platform {

class UdpSocket {
 public:
  static Result<UdpSocket> open(SocketAddress::Family family);

  // The address the socket is bound to (the unspecified address and its port).
  Result<SocketAddress> local_address() const;

  // Fixes the one peer the socket talks to: later sends go there, and only datagrams from that
  // address and port are received. May be called again to change the peer.
  Result<void> connect_to(const SocketAddress& peer);

  // Sends one datagram to the connected peer.
  Result<void> send(std::span<const std::uint8_t> datagram);

  // Sends one datagram.
  Result<void> send_to(std::span<const std::uint8_t> datagram, const SocketAddress& destination);

  // Receives one datagram into buffer (a longer one is cut to its size) and returns its full
  // length; none when nothing arrived within timeout_ms. On a connected socket an ICMP refusal
  // of an earlier send fails with ECONNREFUSED.
  Result<std::optional<std::size_t>> receive(std::span<std::uint8_t> buffer, std::uint64_t timeout_ms);

 private:
  explicit UdpSocket(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

}  // namespace zuvek::platform
