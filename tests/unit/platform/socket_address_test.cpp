/*
 * Checks the text form of socket addresses from both sides: literals are parsed, then printed
 * again in canonical form or refused. Tables drive two of the tests, with the input text added to
 * each failure so that the broken row can be found. Bare IP literals and the loopback and
 * unspecified predicates are covered too.
 */
#include "platform/socket_address.h"

#include <gtest/gtest.h>

namespace zuvek::platform {
namespace {

TEST(SocketAddress, ParsesLiteralsStrictly) {
  struct Case { const char* text; const char* shown; };  // shown "" = refused
  const Case cases[] = {
      {"127.0.0.1:8080", "127.0.0.1:8080"},
      {"0.0.0.0:443", "0.0.0.0:443"},
      {"255.255.255.255:65535", "255.255.255.255:65535"},
      {"[::1]:8443", "[::1]:8443"},
      {"[0:0:0:0:0:0:0:1]:1", "[::1]:1"},
      {"[FE80::1%2]:80", "[fe80::1%2]:80"},
      {"[::ffff:127.0.0.1]:9", "[::ffff:127.0.0.1]:9"},
      {"127.0.0.1:+443", ""},   // a sign is no part of a port literal
      {"127.0.0.1:65536", ""},
      {"127.0.0.1:", ""},
      {"127.0.0.01:80", ""},    // leading zero
      {"127.0.0:80", ""},
      {"127.0.0.1.5:80", ""},
      {"256.0.0.1:80", ""},
      {"::1:80", ""},           // IPv6 needs brackets
      {"[::1]", ""},
      {"[127.0.0.1]:80", ""},
      {"localhost:80", ""},
      {" 127.0.0.1:80", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_socket_address(c.text);
    // One comparison serves both outcomes: a refused literal becomes "", which a formatted address
    // can't equal.
    EXPECT_EQ(parsed ? format_socket_address(*parsed) : "", c.shown) << c.text;
  }
}

TEST(SocketAddress, IpLiteralsWithoutPort) {
  EXPECT_TRUE(parse_ip("10.1.2.3"));
  EXPECT_TRUE(parse_ip("2001:db8::1"));
  EXPECT_FALSE(parse_ip("[::1]"));
  EXPECT_FALSE(parse_ip("fe80::1%2"));
  EXPECT_FALSE(parse_ip("1.2.3.4 "));
  EXPECT_FALSE(parse_ip(""));
  EXPECT_FALSE(parse_ipv4("::1"));
  EXPECT_FALSE(parse_ipv6("1.2.3.4"));
  using namespace std::string_view_literals;
  // The sv suffix keeps the bytes after the NUL; as a plain C string this would end early and be
  // the valid "::1".
  EXPECT_FALSE(parse_ipv6("::1\0x"sv));
  EXPECT_FALSE(parse_ip("::1\0"sv));
  EXPECT_FALSE(parse_socket_address("[::1\0x]:443"sv));
}

TEST(SocketAddress, LoopbackAndUnspecified) {
  struct Case { const char* text; bool loopback; bool unspecified; };
  const Case cases[] = {
      {"127.0.0.1:1", true, false},   {"127.255.0.1:1", true, false}, {"128.0.0.1:1", false, false},
      {"[::1]:1", true, false},       {"[::2]:1", false, false},      {"[::ffff:127.0.0.1]:1", false, false},
      {"0.0.0.0:443", false, true},   {"[::]:443", false, true},      {"[::ffff:0.0.0.0]:1", false, false},
  };
  for (const auto& c : cases) {
    const auto address = parse_socket_address(c.text);
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(address->is_loopback(), c.loopback) << c.text;
    EXPECT_EQ(address->is_unspecified(), c.unspecified) << c.text;
  }
}

}  // namespace
}  // namespace zuvek::platform
