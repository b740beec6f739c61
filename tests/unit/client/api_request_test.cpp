#include "client/api_request.h"

#include <gtest/gtest.h>

#include "base/server_host.h"
#include "platform/clock.h"
#include "env_guard.h"
#include "script_server.h"

namespace zuvek::client {
namespace {

using platform::SocketAddress;
using testing::EnvGuard;
using testing::ScriptServer;
using testing::Step;

// Dereferences the parse result without a check, so the text must be a valid address with its
// port.
SocketAddress address(const char* text) { return *platform::parse_socket_address(text); }

TEST(ApiRequest, RoadFollowsTheAddressAndTheInsecureSetting) {
  // The loop overwrites the variable for each row; the guard puts the outside value back at the
  // end.
  EnvGuard guard({"ZUVEK_INSECURE_HTTP"});
  struct Case { const char* server; std::optional<std::string> insecure; Road road; };
  // Exact loopback goes plain without any setting, but the IPv4-mapped form does not count as
  // loopback. The unspecified addresses stay on https even with the setting on. Other addresses go
  // plain for "1" or for "true" in any case; nothing is trimmed, so " true" leaves them on https.
  const Case cases[] = {
      {"127.0.0.1:8080", std::nullopt, Road::plain},
      {"127.0.0.2:8080", std::nullopt, Road::plain},
      {"[::1]:8080", std::nullopt, Road::plain},
      {"[::ffff:127.0.0.1]:8080", std::nullopt, Road::https},
      {"0.0.0.0:443", "1", Road::https},
      {"[::]:443", "true", Road::https},
      {"10.0.0.1:80", std::nullopt, Road::https},
      {"10.0.0.1:80", "TRUE", Road::plain},
      {"10.0.0.1:80", "True", Road::plain},
      {"10.0.0.1:80", "1", Road::plain},
      {"10.0.0.1:80", "yes", Road::https},
      {"10.0.0.1:80", "01", Road::https},
      {"10.0.0.1:80", " true", Road::https},
      {"10.0.0.1:80", "", Road::https},
  };
  for (const auto& c : cases) {
    EnvGuard::set("ZUVEK_INSECURE_HTTP", c.insecure);
    EXPECT_EQ(choose_road(address(c.server)), c.road) << c.server << " " << c.insecure.value_or("-");
  }
}

TEST(ApiRequest, RefusedPortIsTriedThreeTimesWithGrowingSleeps) {
  set_server_host("127.0.0.1");
  const platform::Instant start = platform::monotonic_now();
  // Three attempts with a base sleep of 40 ms, which grows by the base after each failure.
  const auto reply = api_request(address("127.0.0.1:1"), "GET", "/v1/x", std::nullopt, std::nullopt,
                                 RetryPolicy{3, 1000, 40});
  const std::uint64_t elapsed = platform::ms_between(start, platform::monotonic_now());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "Connection refused (os error 111)");
  EXPECT_GE(elapsed, 240u);  // 40 + 80 + 120: the last failure is followed by a sleep too
  EXPECT_LT(elapsed, 1000u);
}

TEST(ApiRequest, AReplyEndsTheRetriesWhateverItsStatus) {
  set_server_host("127.0.0.1");
  // The reset brings no reply, so it is retried; the 503 is a whole reply and ends the loop, which
  // leaves the 200 step unplayed.
  ScriptServer server({Step{{}, 0, Step::After::reset}, Step{{"HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\nbusy"}},
                       Step{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}});
  const auto reply = api_request(server.address(), "POST", "/v1/send/1", "tok", "{}", RetryPolicy{3, 2000, 10});
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(*reply, (HttpReply{503, "busy"}));
  // Must hold before the next line reads the second request by index.
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0], server.requests()[1]);  // the same request again
}

TEST(ApiRequest, AnAnswerCountsAsLostWhenAnAttemptMayHaveReachedTheServerWithoutOne) {
  set_server_host("127.0.0.1");
  const RetryPolicy quick{3, 1000, 10};
  // A refused connection carried no request, so nothing can have been done on the server and no
  // answer is lost, even after three attempts.
  const auto refused = api_request_outcome(address("127.0.0.1:1"), "DELETE", "/v1/x", "tok", "{}", quick);
  ASSERT_FALSE(refused.reply);
  EXPECT_EQ(refused.reply.error().message(), "Connection refused (os error 111)");
  EXPECT_FALSE(refused.answer_lost);

  struct Case { const char* name; std::vector<Step> steps; std::uint16_t status; bool lost; };
  const std::string busy = "HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\nbusy";
  // In the second row the last attempt gets a whole 503, but the first was reset after connecting,
  // so the DELETE may already have been carried out and the flag stays set. A close without a byte
  // comes back as a reply with status 0, with the flag set too.
  const Case cases[] = {
      {"whole reply", {Step{{busy}}}, 503, false},
      {"reset, then a whole reply", {Step{{}, 0, Step::After::reset}, Step{{busy}}}, 503, true},
      {"closed without a byte", {Step{}}, 0, true},
  };
  for (const Case& c : cases) {
    ScriptServer server(c.steps);
    const auto outcome = api_request_outcome(server.address(), "DELETE", "/v1/x", "tok", "{}", quick);
    ASSERT_TRUE(outcome.reply) << c.name << ": " << outcome.reply.error().message();
    EXPECT_EQ(outcome.reply->status, c.status) << c.name;
    EXPECT_EQ(outcome.answer_lost, c.lost) << c.name;
  }
}

TEST(ApiRequest, ControlCharactersFailAtOnceWithoutAttempts) {
  struct Case {
    const char* host;
    std::optional<std::string_view> credential;
    const char* error;
  } cases[] = {
      {"127.0.0.1", "tok\r\nX: 1", "refusing request: credential contains a control character"},
      {"127.0.0.1\r\nX: 1", std::nullopt, "refusing request: host contains a control character"},
  };
  for (const Case& c : cases) {
    set_server_host(c.host);
    const platform::Instant start = platform::monotonic_now();
    const auto reply = api_request(address("127.0.0.1:1"), "GET", "/v1/x", c.credential, std::nullopt);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), c.error);
    // Checked on each attempt, the default policy's sleeps alone would take 900 ms.
    EXPECT_LT(platform::ms_between(start, platform::monotonic_now()), 300u);
  }
  // The last row left a host with a line break in it, which would make later requests in this
  // process fail.
  set_server_host("127.0.0.1");
}

}  // namespace
}  // namespace zuvek::client
