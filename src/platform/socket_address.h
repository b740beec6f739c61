// SocketAddress: an IPv4 or IPv6 address with a port, and its text forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvek::platform {

struct SocketAddress {
  enum class Family : std::uint8_t { v4, v6 };
  Family family = Family::v4;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first four
  std::uint16_t port = 0;
  std::uint32_t flowinfo = 0;  // IPv6 only
  std::uint32_t scope_id = 0;  // IPv6 only

  static SocketAddress v4(std::array<std::uint8_t, 4> octets, std::uint16_t port);
  static SocketAddress v6(const std::array<std::uint8_t, 16>& octets, std::uint16_t port);

  // IPv4 127.0.0.0/8, or exactly ::1 (an IPv4-mapped address does not count).
  bool is_loopback() const;
  // 0.0.0.0 or ::, any port.
  bool is_unspecified() const;

  friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// The address alone: dotted decimal, or the compressed lowercase IPv6 form ("::1", "::ffff:1.2.3.4").
std::string format_ip(const SocketAddress& address);

// "127.0.0.1:8080", "[::1]:8080", "[fe80::1%2]:8080" with a zone.
std::string format_socket_address(const SocketAddress& address);

// An IPv4 literal: four decimal parts 0..255 without leading zeros (port 0).
std::optional<SocketAddress> parse_ipv4(std::string_view text);
// An IPv6 literal in its standard text form, without brackets or zone (port 0).
std::optional<SocketAddress> parse_ipv6(std::string_view text);
// Either literal.
std::optional<SocketAddress> parse_ip(std::string_view text);

// "a.b.c.d:port" or "[ipv6]:port" / "[ipv6%zone]:port"; the port is 1 to 5 decimal digits up to 65535.
std::optional<SocketAddress> parse_socket_address(std::string_view text);

}  // namespace zuvek::platform
