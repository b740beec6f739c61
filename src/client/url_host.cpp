/*
 * Picks the host out of a URL and tells whether a host means this machine, by text alone and
 * without a name lookup. Both functions narrow a view step by step, and the order of the cuts
 * decides the result.
 */
#include "client/url_host.h"

#include <string>

#include "base/text.h"
#include "platform/socket_address.h"

namespace zuvek::client {

bool is_loopback_host(std::string_view host) {
  host = trim_whitespace(host);
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string lower = ascii_lowercase(host);
  // ".localhost" has 10 characters, so the size test demands something before the dot.
  if (lower == "localhost" || (lower.size() > 10 && lower.ends_with(".localhost"))) return true;
  if (auto v4 = platform::parse_ipv4(host)) return v4->bytes[0] == 127;
  if (auto v6 = platform::parse_ipv6(host)) {
    if (v6->is_loopback()) return true;
    const auto& b = v6->bytes;
    // An IPv4 address mapped into IPv6 is ten zero bytes, two of 0xFF, then the four address
    // bytes; byte 12 is its first number.
    bool mapped = b[10] == 0xFF && b[11] == 0xFF;
    for (int i = 0; i < 10; ++i) mapped = mapped && b[i] == 0;
    return mapped && b[12] == 127;
  }
  return false;
}

std::optional<std::string_view> host_of_url(std::string_view url) {
  url = trim_whitespace(url);
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const std::size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  // An empty host is returned as empty text, not as nothing, and front() below needs a character.
  if (url.empty()) return url;
  if (url.front() == '[') {
    const std::size_t close = url.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return url.substr(1, close - 1);
  }
  // Without a colon, rfind gives npos and the whole text stays.
  return url.substr(0, url.rfind(':'));
}

}  // namespace zuvek::client
