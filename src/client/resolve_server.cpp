/*
 * Turns a server text into a socket address by trying one source after another: a complete
 * address, the skip switch, loopback hosts, bare IP hosts, the proxy rules and last a name lookup
 * with a limit. The proxy rules read the environment on each call, and a match in the exclusion
 * list lets the lookup go ahead despite a proxy. Once host and port are split, nothing fails: a
 * lookup without a result ends in a fixed address.
 */
#include "client/resolve_server.h"

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "client/reply_text.h"
#include "client/url_host.h"
#include "platform/env.h"
#include "platform/name_lookup.h"

namespace zuvek::client {
namespace {

using platform::SocketAddress;

// A variable counts when it is set, valid UTF-8 and not blank.
std::optional<std::string> counting_env(std::string_view name) {
  std::optional<std::string> value = platform::env_raw(name);
  if (!value || !is_valid_utf8(*value) || trim_whitespace(*value).empty()) return std::nullopt;
  return value;
}

// Port 0 and a leading '+' pass; 65536, "80a" and an empty text give nothing.
std::optional<std::uint16_t> port_number(std::string_view text) {
  auto value = parse_unsigned(text, 65535);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// front and back are sets of characters, each removed as often as it occurs at that end; an empty
// set leaves its end alone. The result points into text.
std::string_view strip(std::string_view text, std::string_view front, std::string_view back) {
  while (!text.empty() && front.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && back.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// found must not be empty, since front() needs an element; both callers test that first.
SocketAddress first_ipv4_or_first(const std::vector<SocketAddress>& found) {
  for (const SocketAddress& address : found) {
    if (address.family == SocketAddress::Family::v4) return address;
  }
  return found.front();
}

SocketAddress with_port(SocketAddress address, std::uint16_t port) {
  address.port = port;
  return address;
}

}  // namespace

bool proxy_env_set() {
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy"}) {
    if (counting_env(name)) return true;
  }
  return false;
}

bool no_proxy_list_matches(std::string_view list, std::string_view raw_host, std::uint16_t port) {
  // Brackets go before trailing dots, so "[::1]" becomes "::1" and "Example.com." becomes
  // "example.com", the form the entries are brought to below.
  const std::string host = ascii_lowercase(strip(strip(trim_whitespace(raw_host), "[]", "[]"), "", "."));
  if (host.empty()) return false;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view entry = trim_whitespace(list.substr(0, comma));
    // The rest of the list is cut off before the entry is judged; comma still tells at the end of
    // the pass whether there was a rest.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (!entry.empty()) {
      if (entry == "*") return true;
      std::string_view pattern = entry;
      bool applies = true;
      if (entry.front() == '[') {
        const std::size_t close = entry.find(']');
        if (close != std::string_view::npos) {
          pattern = entry.substr(1, close - 1);
          const std::string_view after = entry.substr(close + 1);
          if (after.starts_with(':')) {
            // Text after the colon that is no port number leaves the entry applying to every port.
            if (auto wanted = port_number(after.substr(1))) applies = *wanted == port;
          }
        }
      } else if (const std::size_t colon = entry.find(':');
                 colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        // Only an entry with exactly one colon gets here, as more of them mean an IPv6 address
        // without brackets. "example.com:8080" applies to port 8080 alone; without a valid port
        // the whole entry stays the pattern.
        if (auto wanted = port_number(entry.substr(colon + 1))) {
          pattern = entry.substr(0, colon);
          applies = *wanted == port;
        }
      }
      const std::string normal = ascii_lowercase(strip(strip(trim_whitespace(pattern), "[]", "[]"), ".", "."));
      // The added dot keeps matches to whole labels: "example.com" covers "api.example.com" but
      // not "myexample.com". An entry such as "." is empty by now and must not match.
      if (applies && !normal.empty() && (host == normal || host.ends_with("." + normal))) return true;
    }
    if (comma == std::string_view::npos) return false;
  }
}

bool no_proxy_matches(std::string_view host, std::uint16_t port) {
  std::optional<std::string> list = counting_env("no_proxy");
  // A blank no_proxy does not count, so NO_PROXY decides then; the two lists are never joined.
  if (!list) list = counting_env("NO_PROXY");
  return list && no_proxy_list_matches(*list, host, port);
}

Result<SocketAddress> resolve_server(std::string_view server, bool skip_lookup, std::uint64_t lookup_limit_ms,
                                     std::optional<std::uint64_t> loopback_limit_ms) {
  // A literal address with its port is returned even when lookups are to be skipped.
  if (auto literal = platform::parse_socket_address(server)) return *literal;
  // The last colon splits off the port, because the host may hold colons of its own.
  const std::size_t colon = server.rfind(':');
  if (colon == std::string_view::npos) return Error::msg("invalid server address '{}'", server);
  const auto port = port_number(server.substr(colon + 1));
  if (!port) return Error::msg("invalid server port in '{}'", server);
  const std::string_view written = server.substr(0, colon);
  const std::string_view host = strip(written, "[]", "[]");
  const SocketAddress unresolved = SocketAddress::v4({0, 0, 0, 0}, *port);
  if (skip_lookup) return unresolved;
  // Loopback hosts come before the proxy test, so they are resolved here even when a proxy is set.
  if (is_loopback_host(host)) {
    if (auto literal = platform::parse_ip(host)) return with_port(*literal, *port);
    auto found = platform::lookup_host(written, *port, loopback_limit_ms);
    if (found && !found->empty()) return first_ipv4_or_first(*found);
    return SocketAddress::v4({127, 0, 0, 1}, *port);
  }
  if (auto literal = platform::parse_ip(host)) return with_port(*literal, *port);
  // With a proxy set, a name is looked up here only if the exclusion list names it for this port.
  if (proxy_env_set() && !no_proxy_matches(host, *port)) return unresolved;
  auto found = platform::lookup_host(written, *port, lookup_limit_ms);
  if (found && !found->empty()) return first_ipv4_or_first(*found);
  return unresolved;
}

}  // namespace zuvek::client
