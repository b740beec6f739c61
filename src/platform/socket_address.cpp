#include "platform/socket_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

#include <fmt/core.h>

namespace zuvek::platform {
namespace {

std::optional<std::uint32_t> parse_decimal(std::string_view text, std::uint32_t max) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

}  // namespace

SocketAddress SocketAddress::v4(std::array<std::uint8_t, 4> octets, std::uint16_t port) {
  SocketAddress address;
  std::copy(octets.begin(), octets.end(), address.bytes.begin());
  address.port = port;
  return address;
}

SocketAddress SocketAddress::v6(const std::array<std::uint8_t, 16>& octets, std::uint16_t port) {
  SocketAddress address;
  address.family = Family::v6;
  address.bytes = octets;
  address.port = port;
  return address;
}

bool SocketAddress::is_loopback() const {
  if (family == Family::v4) return bytes[0] == 127;
  return std::all_of(bytes.begin(), bytes.end() - 1, [](std::uint8_t b) { return b == 0; }) && bytes[15] == 1;
}

bool SocketAddress::is_unspecified() const {
  const auto end = family == Family::v4 ? bytes.begin() + 4 : bytes.end();
  return std::all_of(bytes.begin(), end, [](std::uint8_t b) { return b == 0; });
}

std::string format_ip(const SocketAddress& address) {
  if (address.family == SocketAddress::Family::v4)
    return fmt::format("{}.{}.{}.{}", address.bytes[0], address.bytes[1], address.bytes[2], address.bytes[3]);
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
  return text;
}

std::string format_socket_address(const SocketAddress& address) {
  if (address.family == SocketAddress::Family::v4) return fmt::format("{}:{}", format_ip(address), address.port);
  if (address.scope_id != 0) return fmt::format("[{}%{}]:{}", format_ip(address), address.scope_id, address.port);
  return fmt::format("[{}]:{}", format_ip(address), address.port);
}

std::optional<SocketAddress> parse_ipv4(std::string_view text) {
  std::array<std::uint8_t, 4> octets{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t dot = i < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view part = text.substr(0, dot);
    if (part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    const auto value = parse_decimal(part, 255);
    if (!value) return std::nullopt;
    octets[i] = static_cast<std::uint8_t>(*value);
    text.remove_prefix(i < 3 ? dot + 1 : dot);
  }
  if (!text.empty()) return std::nullopt;
  return SocketAddress::v4(octets, 0);
}

std::optional<SocketAddress> parse_ipv6(std::string_view text) {
  // inet_pton would read only up to a NUL: "::1\0x" must not pass for loopback.
  if (text.size() >= INET6_ADDRSTRLEN || text.find_first_of(std::string_view("[]%\0", 4)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 16> octets{};
  if (inet_pton(AF_INET6, std::string(text).c_str(), octets.data()) != 1) return std::nullopt;
  return SocketAddress::v6(octets, 0);
}

std::optional<SocketAddress> parse_ip(std::string_view text) {
  if (auto v4 = parse_ipv4(text)) return v4;
  return parse_ipv6(text);
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view port_text = text.substr(colon + 1);
  if (port_text.size() > 5) return std::nullopt;
  const auto port = parse_decimal(port_text, 65535);
  if (!port) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  std::optional<SocketAddress> address;
  std::uint32_t scope = 0;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (const std::size_t percent = host.find('%'); percent != std::string_view::npos) {
      const auto zone = parse_decimal(host.substr(percent + 1), UINT32_MAX);
      if (!zone) return std::nullopt;
      scope = *zone;
      host = host.substr(0, percent);
    }
    address = parse_ipv6(host);
  } else {
    address = parse_ipv4(host);
  }
  if (!address) return std::nullopt;
  address->port = static_cast<std::uint16_t>(*port);
  address->scope_id = scope;
  return address;
}

}  // namespace zuvek::platform
