#include "main/server_text.h"

#include <gtest/gtest.h>

namespace zuvek::cli {
namespace {

TEST(ServerText, NormalisedAndSplit) {
  struct Case { std::string_view given; std::string_view text; std::string_view host; };
  const Case cases[] = {
      {"https://https://host/", "host:443", "host"},
      {" host:8443// ", "host:8443", "host"},
      {"http://https://host", "https://host", "https"},
      {"[::1]:9000", "[::1]:9000", "::1"},
      {"", ":443", ""},
      {"HTTPS://host", "HTTPS://host", "HTTPS"},
      {"127.0.0.1:1", "127.0.0.1:1", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_server_text(c.given), c.text) << c.given;
    EXPECT_EQ(server_host_of(normalize_server_text(c.given)), c.host) << c.given;
  }
}

TEST(WaitTimeout, DecimalWithOnePlusElseSixty) {
  struct Case { std::optional<std::string_view> value; std::uint64_t secs; };
  const Case cases[] = {
      {std::nullopt, 60}, {"0", 0}, {"00", 0}, {"+15", 15}, {"abc", 60}, {"", 60}, {"+", 60}, {"++1", 60},
      {"-1", 60}, {" 5", 60}, {"18446744073709551615", 18446744073709551615u}, {"18446744073709551616", 60},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_wait_timeout(c.value), c.secs) << c.value.value_or("(none)");
}

}  // namespace
}  // namespace zuvek::cli
