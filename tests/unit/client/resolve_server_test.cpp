/*
 * Checks how a "host:port" text becomes a socket address and how the proxy environment variables
 * steer that. The address tests go through one helper that folds success and failure into a single
 * string. Tests that touch the environment first build a guard on the proxy names and then clear
 * those variables, so the settings of the machine cannot change the outcome. The list matcher
 * takes its list as an argument and is tested without the environment.
 */
#include "client/resolve_server.h"

#include <gtest/gtest.h>

#include "env_guard.h"

namespace zuvek::client {
namespace {

using testing::EnvGuard;

const std::vector<std::string> kProxyNames = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "HTTP_PROXY",
                                              "http_proxy", "NO_PROXY", "no_proxy"};

void clear_proxies() {
  for (const auto& name : kProxyNames) EnvGuard::set(name.c_str(), std::nullopt);
}

// Returns the formatted address or the error text, so one expected string per case covers both
// outcomes.
std::string resolved(std::string_view server, bool skip = false) {
  const auto address = resolve_server(server, skip);
  return address ? platform::format_socket_address(*address) : address.error().message();
}

TEST(ResolveServer, LiteralsNamesAndErrors) {
  EnvGuard guard(kProxyNames);
  clear_proxies();
  struct Case { const char* server; bool skip; const char* result; };
  // The port is parsed even when skip is true: "mail.example:443" then gives the zero address with
  // port 443, while port -1 is still an error. A lookup that fails gives the zero address too, not
  // an error. 65536 is one above the largest 16-bit port.
  const Case cases[] = {
      {"127.0.0.1:8080", false, "127.0.0.1:8080"},
      {"127.0.0.1:8080", true, "127.0.0.1:8080"},
      {"[::1]:8443", false, "[::1]:8443"},
      {"::1:443", false, "[::1]:443"},               // split at the last colon
      {"10.0.0.7:+443", false, "10.0.0.7:443"},
      {"mail.example:443", true, "0.0.0.0:443"},
      {"localhost:8080", false, "127.0.0.1:8080"},   // the first IPv4 entry
      {"no-such-host.invalid:443", false, "0.0.0.0:443"},
      {"mail.example", false, "invalid server address 'mail.example'"},
      {"mail.example:", false, "invalid server port in 'mail.example:'"},
      {"mail.example:65536", false, "invalid server port in 'mail.example:65536'"},
      {"mail.example:-1", true, "invalid server port in 'mail.example:-1'"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.server, c.skip), c.result) << c.server;
}

TEST(ResolveServer, AConfiguredProxyLeavesTheNameToCurl) {
  EnvGuard guard(kProxyNames);
  clear_proxies();
  EnvGuard::set("https_proxy", "http://proxy.example:3128");
  EXPECT_EQ(resolved("localhost:8080"), "127.0.0.1:8080");  // loopback names are resolved all the same
  EnvGuard::set("no_proxy", "*");
  EXPECT_EQ(resolved("no-such-host.invalid:443"), "0.0.0.0:443");  // looked up, and failed
}

TEST(ResolveServer, ProxyVariablesCountOnlyWithText) {
  EnvGuard guard(kProxyNames);
  clear_proxies();
  EXPECT_FALSE(proxy_env_set());
  EnvGuard::set("HTTPS_PROXY", "   ");
  EnvGuard::set("all_proxy", "");
  // A lone 0xFF byte is not valid UTF-8 and counts as no text.
  EnvGuard::set("http_proxy", "\xFF");
  EXPECT_FALSE(proxy_env_set());
  EnvGuard::set("ALL_PROXY", "socks5://p:1");
  EXPECT_TRUE(proxy_env_set());

  EnvGuard::set("no_proxy", "  ");
  EnvGuard::set("NO_PROXY", "example.com");
  EXPECT_TRUE(no_proxy_matches("mail.example.com", 443));  // a blank no_proxy gives way to NO_PROXY
  // A lowercase name with text wins: NO_PROXY still holds example.com here but no longer decides.
  EnvGuard::set("no_proxy", "other.org");
  EXPECT_FALSE(no_proxy_matches("mail.example.com", 443));
}

TEST(ResolveServer, NoProxyEntries) {
  struct Case { const char* list; const char* host; std::uint16_t port; bool match; };
  const Case cases[] = {
      {"*", "anything.example", 1, true},
      {"a.example, *", "b.example", 1, true},
      {"Mail.Example", "mail.EXAMPLE", 443, true},
      {"example.com", "mail.example.com", 443, true},
      {".example.com", "mail.example.com", 443, true},
      {"example.com", "badexample.com", 443, false},
      {"0.0.1", "10.0.0.1", 443, true},
      {"[::1]:8443", "::1", 8443, true},
      {"[::1]:8443", "::1", 443, false},
      {"[::1]x", "[::1]", 443, true},
      {"example.com:8443", "example.com", 8443, true},
      {"example.com:8443", "example.com", 443, false},
      {"example.com:x", "example.com", 443, false},  // the whole entry is the pattern
      {"::1", "::1", 9, true},
      {"...", "example.com", 443, false},
      {" , ,example.com", "example.com.", 443, true},
      {"example.com", "...", 443, false},
      {"", "example.com", 443, false},
  };
  for (const auto& c : cases) EXPECT_EQ(no_proxy_list_matches(c.list, c.host, c.port), c.match) << c.list << " / " << c.host;
}

}  // namespace
}  // namespace zuvek::client
