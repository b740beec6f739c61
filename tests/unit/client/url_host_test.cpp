/*
 * Checks the text handling around request targets: recognising loopback hosts, cutting the host
 * out of a URL, percent-encoding a path segment, and refusing control characters in the request
 * fields. Each test is a table of inputs and exact results, with the input printed when a case
 * fails.
 */
#include "client/url_host.h"

#include <gtest/gtest.h>

#include "client/request_checks.h"

namespace zuvek::client {
namespace {

TEST(UrlHost, LoopbackHostTexts) {
  struct Case { const char* host; bool loopback; };
  const Case cases[] = {
      {"localhost", true},      {"LOCALHOST.", true},        {" [::1] ", true},         {"127.255.0.1", true},
      {"::ffff:127.0.0.1", true}, {"a.localhost", true},     {"api.LocalHost..", true}, {".localhost", false},
      {"localhost.example", false}, {"128.0.0.1", false},    {"::2", false},            {"", false},
      {"127.0.0.01", false},    {"::ffff:128.0.0.1", false}, {"mylocalhost", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
}

TEST(UrlHost, HostOfUrl) {
  struct Case { const char* url; std::optional<std::string_view> host; };
  // An unclosed bracket gives no host, while an empty authority gives an empty one. User
  // information ends at the last "@", so "a@b@host:1" yields "host". Case and a trailing dot are
  // kept as written.
  const Case cases[] = {
      {"https://user@[::1]:8443/path", "::1"},
      {"https://[::1/path", std::nullopt},
      {"https:///path", ""},
      {"https://mail.example:8443/v1", "mail.example"},
      {" http://Mail.Example./x?y#z ", "Mail.Example."},
      {"mail.example", "mail.example"},
      {"https://a@b@host:1", "host"},
      {"https://host?x=http://other/", "host"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_of_url(c.url), c.host) << c.url;
}

TEST(RequestChecks, PathSegmentsFromOutsideAreEncoded) {
  struct Case { const char* segment; const char* encoded; };
  // Dots stay as they are inside a longer segment, but a segment that is just "." or ".." would be
  // a path step, so its dots are encoded. Bytes outside ASCII are encoded one by one.
  const Case cases[] = {
      {"tkt_AZaz09-._~", "tkt_AZaz09-._~"},
      {"a/b?c#d", "a%2Fb%3Fc%23d"},
      {"x y\r\n", "x%20y%0D%0A"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"a..b", "a..b"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_path_segment(c.segment), c.encoded) << c.segment;
}

TEST(RequestChecks, ControlCharactersAreNamedByFieldNeverByValue) {
  struct Case { const char* method; const char* path; std::optional<std::string_view> credential; const char* error; };
  // Spaces and bytes above 0x7F pass; tab, 0x01, NUL and 0x7F do not. The view with length 3 is
  // needed because a plain literal would end at the NUL.
  const Case cases[] = {
      {"GET", "/v1/x?a=b c", "Bearer t\xC3\xA9", ""},
      {"GE\tT", "/v1/x", std::nullopt, "refusing request: method contains a control character"},
      {"GET", "/v1/\x01", std::nullopt, "refusing request: path contains a control character"},
      {"GET", "/v1/x", std::string_view("t\0k", 3), "refusing request: credential contains a control character"},
      {"GET", "/v1/x", "tok\x7f", "refusing request: credential contains a control character"},
  };
  for (const auto& c : cases) {
    const auto checked = check_request_fields(c.method, c.path, c.credential);
    EXPECT_EQ(checked ? "" : checked.error().message(), c.error) << c.path;
  }
}

}  // namespace
}  // namespace zuvek::client
