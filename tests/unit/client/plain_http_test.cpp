/*
 * Tests the plain HTTP client from the text of a request to the reading of its reply under limits
 * of time and size. Tables cover the Host value, the request text and the second loopback address.
 * The PlainExchange fixture then talks to a ScriptServer, whose steps give the pieces to send, the
 * pause between them and whether to close, reset or keep the connection. Lenient and strict
 * reading are compared where they differ, and Reach is checked for each way an attempt can end.
 * The memory tests read /proc and so need Linux.
 */
#include "client/plain_http.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/server_host.h"
#include "client/plain_reply.h"
#include "script_server.h"
#include "platform/io_error.h"

namespace zuvek::client {
namespace {

using platform::SocketAddress;
using testing::ScriptServer;
using testing::Step;

// Dereferenced unchecked: the text must be a valid address.
SocketAddress address(const char* text) { return *platform::parse_socket_address(text); }

TEST(PlainRequest, HostValueComesFromANamedSettingOrTheAddress) {
  struct Case { const char* server; std::optional<std::string> setting; const char* host; };
  // The name comes from the setting and the port from the address. A missing or empty setting
  // falls back to the address itself. IPv6 is put in brackets, so "::1" with port 8080 gives
  // "[::1]:8080".
  const Case cases[] = {
      {"127.0.0.1:8080", "localhost", "localhost:8080"},
      {"127.0.0.1:8080", "127.0.0.1", "127.0.0.1:8080"},
      {"127.0.0.1:8080", std::nullopt, "127.0.0.1:8080"},
      {"127.0.0.1:8080", "", "127.0.0.1:8080"},
      {"[::1]:8080", "::1", "[::1]:8080"},
      {"[fe80::1%3]:80", std::nullopt, "[fe80::1%3]:80"},
      {"10.0.0.2:443", "mail.example", "mail.example:443"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_value(address(c.server), c.setting), c.host) << c.server;
}

TEST(PlainRequest, TextOfEachKindOfRequest) {
  struct Case { std::optional<std::string_view> credential; std::optional<std::string_view> body; const char* text; };
  // The content headers depend on whether there is a body, not on its size: "" sends a length of
  // 0, and nullopt sends neither header. The length counts bytes, 7 for {"a":1}. The scheme is
  // matched by case, so "apikey k" is taken as a bare token and gets "Bearer " in front.
  const Case cases[] = {
      {std::nullopt, std::nullopt,
       "GET /v1/x HTTP/1.1\r\nHost: h:1\r\nUser-Agent: curl/8.7.1\r\nAccept: */*\r\n\r\n"},
      {"tok", std::nullopt,
       "GET /v1/x HTTP/1.1\r\nHost: h:1\r\nUser-Agent: curl/8.7.1\r\nAccept: */*\r\nAuthorization: Bearer tok\r\n\r\n"},
      {"ApiKey k", "{\"a\":1}",
       "GET /v1/x HTTP/1.1\r\nHost: h:1\r\nUser-Agent: curl/8.7.1\r\nAccept: */*\r\nAuthorization: ApiKey k\r\n"
       "Content-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}"},
      {"Bearer t", "", "GET /v1/x HTTP/1.1\r\nHost: h:1\r\nUser-Agent: curl/8.7.1\r\nAccept: */*\r\n"
       "Authorization: Bearer t\r\nContent-Type: application/json\r\nContent-Length: 0\r\n\r\n"},
      {"apikey k", std::nullopt,
       "GET /v1/x HTTP/1.1\r\nHost: h:1\r\nUser-Agent: curl/8.7.1\r\nAccept: */*\r\nAuthorization: Bearer apikey k\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(build_plain_request("GET", "/v1/x", "h:1", c.credential, c.body).view(), c.text);
}

TEST(PlainRequest, LoopbackFallbackOnlyForLocalhostSettingsAndExactLoopback) {
  struct Case { const char* server; std::optional<std::string> setting; const char* other; };
  const Case cases[] = {
      {"127.0.0.1:8080", "localhost", "[::1]:8080"},
      {"[::1]:8080", "localhost", "127.0.0.1:8080"},
      {"127.0.0.1:8080", " LocalHost. ", "[::1]:8080"},
      {"127.0.0.1:8080", "api.localhost", "[::1]:8080"},
      {"127.0.0.1:8080", ".localhost", ""},
      {"127.0.0.2:8080", "localhost", ""},
      {"127.0.0.1:8080", "127.0.0.1", ""},
      {"127.0.0.1:8080", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto other = loopback_fallback(address(c.server), c.setting);
    EXPECT_EQ(other ? platform::format_socket_address(*other) : "", c.other) << c.server << " " << c.setting.value_or("-");
  }
}

class PlainExchange : public ::testing::Test {
 protected:
  void SetUp() override { set_server_host("127.0.0.1"); }
  // Runs even when a fatal assertion ends a test early, so a changed host does not leak into later
  // tests.
  void TearDown() override { set_server_host("127.0.0.1"); }
  static Result<HttpReply> get(ScriptServer& server, bool strict, std::uint64_t limit_ms = 5000) {
    // A bare GET without credential or body. The empty second field of the limits means no outer
    // deadline, and the size bound keeps its default.
    return plain_http_exchange(server.address(), "GET", "/v1/x", std::nullopt, std::nullopt, strict,
                               PlainLimits{limit_ms, {}});
  }
};

TEST_F(PlainExchange, EndsWhenTheAnnouncedBodyArrivedThoughTheServerKeepsTheConnection) {
  // The pieces break inside a header name and inside the blank line, so the end of the head can be
  // found only once they are joined. As the connection stays open, only the announced length of 2
  // can end the reply.
  ScriptServer server({Step{{"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 2\r", "\n\r", "\nhi"}, 20, Step::After::keep_open}});
  const auto reply = get(server, true);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(*reply, (HttpReply{200, "hi"}));
  EXPECT_EQ(server.requests()[0],
            "GET /v1/x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.address().port) +
                "\r\nUser-Agent: curl/8.7.1\r\nAccept: */*\r\n\r\n");
}

TEST_F(PlainExchange, BodylessStatusesEndAtTheBlankLine) {
  // The 100 head is passed over, and the 204 ends the reply at its blank line, without a length.
  // Waiting for a body or a close would run into the time limit.
  ScriptServer server({Step{{"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 204 No Content\r\n\r\n"}, 10,
                            Step::After::keep_open}});
  const auto reply = get(server, true, 2000);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(*reply, (HttpReply{204, ""}));
}

TEST_F(PlainExchange, TimesOutWithoutALengthOnAnOpenConnection) {
  ScriptServer server({Step{{"HTTP/1.1 200 OK\r\n\r\nhi"}, 0, Step::After::keep_open}});
  const platform::Instant start = platform::monotonic_now();
  // Without a length only the close marks the end of the body. It does not come, so the two bytes
  // received are not handed out as a reply, even in lenient reading.
  const auto reply = get(server, false, 200);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "http request timed out");
  EXPECT_TRUE(platform::has_io_kind(reply.error(), platform::kTimedOut));
  EXPECT_GE(platform::ms_between(start, platform::monotonic_now()), 200u);
}

TEST_F(PlainExchange, AnEarlierOuterDeadlineHasItsOwnText) {
  ScriptServer server({Step{{}, 0, Step::After::keep_open}});
  // The outer deadline falls after 100 ms, long before the exchange's own 5000, and the error text
  // tells which of the two ran out.
  const auto reply = plain_http_exchange(server.address(), "GET", "/v1/x", std::nullopt, std::nullopt, true,
                                         PlainLimits{5000, platform::Deadline::after_ms(100)});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "deadline has elapsed");
}

TEST_F(PlainExchange, EndOfStreamResetAndNothingReceived) {
  {
    ScriptServer server({Step{{"HTTP/1.1 503 Busy\r\n\r\nlater"}, 0, Step::After::reset}});
    const auto reply = get(server, false);
    ASSERT_TRUE(reply) << reply.error().message();  // a reset after some bytes ends the stream
    EXPECT_EQ(*reply, (HttpReply{503, "later"}));
  }
  {
    // With nothing received there is no reply to keep, so the reset itself becomes the error.
    ScriptServer server({Step{{}, 0, Step::After::reset}});
    const auto reply = get(server, false);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(platform::has_io_kind(reply.error(), "ConnectionReset")) << reply.error().message();
  }
  {
    // Two steps for two calls: the same silent close is a reply with status 0 in lenient reading
    // and an error in strict reading.
    ScriptServer server({Step{}, Step{}});
    const auto lenient = get(server, false);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(*lenient, (HttpReply{0, ""}));
    const auto strict = get(server, true);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().message(), "unexpected end of file");
  }
}

TEST_F(PlainExchange, RepliesAreBoundedAtTwoMebibytes) {
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  // The bound covers head and body together, so the head's size is taken off to make a reply of
  // exactly the bound; the "y" in the second step goes one byte over.
  const std::string exact(kMaxReplyBytes - head.size(), 'x');
  ScriptServer server({Step{{head + exact}}, Step{{head + exact + "y"}}});
  const auto fits = get(server, false);
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->body.size(), exact.size());
  const auto over = get(server, false);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "http response exceeded maximum allowed size");
}

TEST_F(PlainExchange, AMailboxReplyMayHoldThirtyTwoMebibytes) {
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  const std::string exact(kMaxMailboxReplyBytes - head.size(), 'x');
  // The third step repeats the reply that fits a mailbox request, this time for a request with the
  // default bound.
  ScriptServer server({Step{{head, exact}}, Step{{head, exact + "y"}}, Step{{head, exact}}});
  const auto mailbox = [&] {
    return plain_http_exchange(server.address(), "GET", "/v1/messages/1", std::nullopt, std::nullopt, true,
                               PlainLimits{20000, {}, kMaxMailboxReplyBytes});
  };
  const auto fits = mailbox();
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->body.size(), exact.size());
  const auto over = mailbox();
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "http response exceeded maximum allowed size");
  const auto other = get(server, false);  // every other request keeps the smaller bound
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message(), "http response exceeded maximum allowed size");
}

// Kilobytes of a line of /proc/self/status.
std::uint64_t status_kb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The conversion skips the blanks after the field name and stops at the unit, so "VmRSS:  5120
    // kB" gives 5120.
    if (line.starts_with(field)) return std::stoull(line.substr(field.size()));
  }
  // No line begins with the field.
  return 0;
}

TEST_F(PlainExchange, AClaimedLengthCostsNoMemoryUntilItsBytesArrive) {
  // The claimed 30000000 bytes lie within the mailbox bound, so the claim alone is no ground for
  // refusal. Only three bytes come before the close, and lenient reading accepts the short body.
  ScriptServer server({Step{{"HTTP/1.1 200 OK\r\nContent-Length: 30000000\r\n\r\nabc"}}});
  // The peak starts again from the memory in use now; every block a reply used is wiped, so
  // each reserved page counts in the peak.
  std::ofstream("/proc/self/clear_refs") << "5";
  // Read after the peak was reset, so the later peak can be compared with the memory in use at the
  // start.
  const std::uint64_t before_kb = status_kb("VmRSS:");
  {
    const auto reply = plain_http_exchange(server.address(), "GET", "/v1/messages/1", std::nullopt, std::nullopt,
                                           false, PlainLimits{5000, {}, kMaxMailboxReplyBytes});
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(*reply, (HttpReply{200, "abc"}));
  }
  // The claim is about 29297 kB and the room left here 12288 kB, so a block of the claimed size
  // would show once its pages were touched.
  EXPECT_LT(status_kb("VmHWM:"), before_kb + 12 * 1024);
}

// A mailbox reply of any shape within its bound: its head is walked, not listed line by line
// or decoded whole, so the peak stays within about three times the bound.
TEST_F(PlainExchange, AMailboxReplyOfAnyShapeCostsAboutThreeTimesItsBound) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kPeakCounts = false;  // the sanitizer keeps released blocks resident
#else
  constexpr bool kPeakCounts = true;
#endif
  const std::string status = "HTTP/1.1 200 OK\r\n";
  // Repeats the unit as long as it fits whole, so the result can fall short of the room by less
  // than one unit. Reserving first avoids regrowth.
  const auto filled = [](std::string_view unit, std::size_t room) {
    std::string text;
    text.reserve(room);
    while (text.size() + unit.size() <= room) text += unit;
    return text;
  };
  const std::string final_head = status + "Content-Length: 2\r\n\r\n{}";
  // The 2 is the blank line after the status line, so the whole reply has exactly the size of the
  // bound.
  std::string not_utf8(kMaxMailboxReplyBytes - status.size() - 2, '\xFF');
  std::string decoded;
  // Each byte FF is read as the replacement character, which takes three bytes, so the expected
  // body is three times as long as the one sent.
  for (std::size_t i = 0; i < not_utf8.size(); ++i) decoded += "\xEF\xBF\xBD";
  struct Case {
    const char* shape;
    std::string reply;
    HttpReply read;
    const char* strict_error;  // "" when strict reading gives the same reply
  };
  // Each shape fills the bound with something costly to store piece by piece: empty lines, tiny
  // headers, interim replies or bytes that grow when decoded. Only the bare line feeds separate
  // the two ways of reading, as strict reading refuses them as headers.
  const Case cases[] = {
      {"line feeds", status + std::string(kMaxMailboxReplyBytes - status.size() - 4, '\n') + "\r\n\r\n", {200, ""},
       "malformed HTTP header"},
      {"short lines", status + filled("a:b\r\n", kMaxMailboxReplyBytes - status.size() - 2) + "\r\n", {200, ""}, ""},
      {"interim heads", filled("HTTP/1.1 100 C\r\n\r\n", kMaxMailboxReplyBytes - final_head.size()) + final_head,
       {200, "{}"}, ""},
      {"not UTF-8", status + "\r\n" + not_utf8, {200, decoded}, ""},
  };
  for (const auto& c : cases) {
    ASSERT_LE(c.reply.size(), kMaxMailboxReplyBytes) << c.shape;
    for (const bool strict : {false, true}) {
      ScriptServer server({Step{{c.reply}}});
      std::ofstream("/proc/self/clear_refs") << "5";
      // Taken after the server was built with its copy of the reply, so that copy does not count
      // toward the cost of reading.
      const std::uint64_t before_kb = status_kb("VmRSS:");
      {
        const auto reply = plain_http_exchange(server.address(), "GET", "/v1/messages/1", std::nullopt, std::nullopt,
                                               strict, PlainLimits{60000, {}, kMaxMailboxReplyBytes});
        if (strict && *c.strict_error != '\0') {
          ASSERT_FALSE(reply) << c.shape;
          EXPECT_EQ(reply.error().message(), c.strict_error) << c.shape;
        } else {
          ASSERT_TRUE(reply) << c.shape << ": " << reply.error().message();
          EXPECT_EQ(reply->status, c.read.status) << c.shape;
          // Compared as a truth value, because EXPECT_EQ would print both huge bodies on a
          // failure.
          EXPECT_TRUE(reply->body == c.read.body) << c.shape;
        }
      }
      const std::uint64_t peak_kb = status_kb("VmHWM:") - before_kb;
      if (kPeakCounts) {
        // Three times the bound plus 8 MiB of slack, in kilobytes: with 32 MiB that is 98304 +
        // 8192 = 106496.
        EXPECT_LT(peak_kb, (3 * kMaxMailboxReplyBytes + 8 * 1024 * 1024) / 1024) << c.shape << (strict ? " strictly" : "");
      }
    }
  }
}

TEST_F(PlainExchange, InterimHeadsCountTowardTheBoundThoughTheyAreNotKept) {
  const std::string interim = "HTTP/1.1 100 C\r\n\r\n";
  std::string heads;
  while (heads.size() + interim.size() <= kMaxReplyBytes / 2) heads += interim;
  // Pads a header so that the interim heads and this last reply together come to kMaxReplyBytes
  // plus the extra. With 0 they just fit; with 1 they are one byte over, although the last reply
  // alone is only about half the bound.
  const auto last = [&](std::size_t extra) {
    const std::string start = "HTTP/1.1 200 OK\r\nX-Pad: ", end = "\r\nContent-Length: 2\r\n\r\nhi";
    return start + std::string(kMaxReplyBytes - heads.size() - start.size() - end.size() + extra, 'p') + end;
  };
  ScriptServer server({Step{{heads, last(0)}}, Step{{heads, last(1)}}});
  const auto fits = get(server, false);
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(*fits, (HttpReply{200, "hi"}));
  const auto over = get(server, false);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "http response exceeded maximum allowed size");
}

TEST_F(PlainExchange, ControlCharactersAreRefusedBeforeAnythingIsSent) {
  // A server without steps, there to show at the end that no request reached it.
  ScriptServer server({});
  struct Case { const char* method; const char* path; std::optional<std::string_view> credential; const char* error; };
  // The delete character 7F counts as a control character too, not just the codes below a blank.
  const Case cases[] = {
      {"GET\r\nX: y", "/v1/x", std::nullopt, "refusing request: method contains a control character"},
      {"GET", "/v1/x HTTP/1.1\r\nHost: evil", std::nullopt, "refusing request: path contains a control character"},
      {"GET", "/v1/\x7f", std::nullopt, "refusing request: path contains a control character"},
      {"GET", "/v1/x", "tok\nX-Injected: 1", "refusing request: credential contains a control character"},
  };
  for (const auto& c : cases) {
    const auto reply = plain_http_exchange(server.address(), c.method, c.path, c.credential, std::nullopt, false);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), c.error);
  }
  // The host setting comes from the configured server text and becomes the Host header.
  set_server_host("evil.localhost\r\nX-Injected: 1");
  // The host is checked as well, although it comes from the setting and not from the arguments of
  // the call.
  const auto reply = plain_http_exchange(server.address(), "GET", "/v1/x", std::nullopt, std::nullopt, false);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "refusing request: host contains a control character");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PlainExchange, RefusedConnectionTriesTheOtherLoopbackForLocalhostAndKeepsTheFirstError) {
  set_server_host("localhost");
  // Nothing listens on port 1 of either loopback address.
  const auto reply = plain_http_exchange(address("127.0.0.1:1"), "GET", "/v1/x", std::nullopt, std::nullopt, false);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "Connection refused (os error 111)");
}

TEST_F(PlainExchange, ReachTellsWhetherTheServerMayHaveReadTheRequestWithoutAWholeAnswer) {
  struct Case { const char* name; Step step; Reach reach; };
  // An answer counts as whole only with a readable status and a clear end: the announced length, a
  // status without a body, or an orderly close. "reset before the close" is unanswered although
  // lenient reading returns the same bytes as a reply, because a reset may have cut the body
  // short.
  const Case cases[] = {
      {"announced length", Step{{"HTTP/1.1 500 No\r\nContent-Length: 2\r\n\r\nno"}, 0, Step::After::keep_open},
       Reach::answered},
      {"up to the close", Step{{"HTTP/1.1 503 Busy\r\n\r\nlater"}}, Reach::answered},
      {"bodyless status", Step{{"HTTP/1.1 204 No Content\r\n\r\n"}, 0, Step::After::keep_open}, Reach::answered},
      {"closed without a byte", Step{}, Reach::unanswered},
      {"body cut short", Step{{"HTTP/1.1 500 No\r\nContent-Length: 10\r\n\r\nno"}}, Reach::unanswered},
      {"reset before the close", Step{{"HTTP/1.1 503 Busy\r\n\r\nlater"}, 0, Step::After::reset}, Reach::unanswered},
      {"reset before a byte", Step{{}, 0, Step::After::reset}, Reach::unanswered},
      {"head cut short", Step{{"HTTP/1.1 500 No\r\n"}}, Reach::unanswered},
      {"no readable status", Step{{"HTTP/1.1 abc\r\nContent-Length: 0\r\n\r\n"}}, Reach::unanswered},
      {"silent until the time runs out", Step{{}, 0, Step::After::keep_open}, Reach::unanswered},
  };
  for (const Case& c : cases) {
    ScriptServer server({c.step});
    // The limit of 300 ms is what ends the silent row.
    const Attempt attempt =
        plain_http_attempt(server.address(), "DELETE", "/v1/x", "tok", "{}", false, PlainLimits{300, {}});
    EXPECT_EQ(attempt.reach, c.reach) << c.name;
  }
  // Nothing listens on port 1: no connection, nor for a request refused before connecting.
  EXPECT_EQ(plain_http_attempt(address("127.0.0.1:1"), "DELETE", "/v1/x", "tok", "{}", false).reach,
            Reach::unconnected);
  // The line feed in the path stops the request before a connection is tried, so the server cannot
  // have seen it.
  EXPECT_EQ(plain_http_attempt(address("127.0.0.1:1"), "DELETE", "/v1/\n", "tok", "{}", false).reach,
            Reach::unconnected);
}

TEST_F(PlainExchange, BodyAndCredentialTravelInTheRequest) {
  set_server_host("localhost");
  ScriptServer server({Step{{"HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}"}}});
  const auto reply = plain_http_exchange(server.address(), "POST", "/v1/register", "ApiKey k", "{\"a\":1}", false);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (HttpReply{201, "{}"}));
  // The whole text is compared, so the order of the headers matters here too. The Host line joins
  // the name from the setting with the port the server was given.
  EXPECT_EQ(server.requests()[0],
            "POST /v1/register HTTP/1.1\r\nHost: localhost:" + std::to_string(server.address().port) +
                "\r\nUser-Agent: curl/8.7.1\r\nAccept: */*\r\nAuthorization: ApiKey k\r\n"
                "Content-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}");
}

}  // namespace
}  // namespace zuvek::client
