// Conversions between SocketAddress and the system's sockaddr forms (platform-internal).
#pragma once

#include <sys/socket.h>

#include <optional>

#include "platform/socket_address.h"

namespace zuvek::platform {

struct NativeSocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

NativeSocketAddress to_native(const SocketAddress& address);

// None for a family other than IPv4 and IPv6.
std::optional<SocketAddress> from_native(const sockaddr* address);

}  // namespace zuvek::platform
