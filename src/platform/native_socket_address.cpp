/*
 * Translates addresses field by field in both directions. Ports and flow information change
 * between host and network byte order, while address bytes are copied as they stand and the scope
 * id keeps host order. A field added to one direction needs its counterpart in the other, or a
 * round trip loses it.
 */
#include "platform/native_socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace zuvek::platform {

NativeSocketAddress to_native(const SocketAddress& address) {
  NativeSocketAddress native;
  if (address.family == SocketAddress::Family::v4) {
    auto* in = reinterpret_cast<sockaddr_in*>(&native.storage);
    in->sin_family = AF_INET;
    // Port 443 (0x01BB) is stored as the bytes 01 BB, whatever the machine's own order.
    in->sin_port = htons(address.port);
    std::memcpy(&in->sin_addr, address.bytes.data(), 4);
    // The length is that of the family's own structure, not of the larger storage around it.
    native.length = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&native.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    in6->sin6_flowinfo = htonl(address.flowinfo);
    in6->sin6_scope_id = address.scope_id;
    std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
    native.length = sizeof(sockaddr_in6);
  }
  return native;
}

std::optional<SocketAddress> from_native(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    // The family is not set here, so this branch relies on a new SocketAddress starting as v4.
    SocketAddress out;
    std::memcpy(out.bytes.data(), &in->sin_addr, 4);
    out.port = ntohs(in->sin_port);
    return out;
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    SocketAddress out;
    out.family = SocketAddress::Family::v6;
    std::memcpy(out.bytes.data(), &in6->sin6_addr, 16);
    out.port = ntohs(in6->sin6_port);
    out.flowinfo = ntohl(in6->sin6_flowinfo);
    out.scope_id = in6->sin6_scope_id;
    return out;
  }
  return std::nullopt;
}

}  // namespace zuvek::platform
