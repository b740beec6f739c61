/*
 * Checks how an https request is handed to the curl program and how its output is read back. The
 * helpers come first: the URL, the arguments, the configuration text, the output and the mapping
 * of a result to Reach. The CurlThroughService fixture then starts one Python mail service for its
 * whole suite, learns the proxy port and two certificate authorities from its first line, and
 * sends real requests with the environment changed for the time of the call. The last test needs
 * no service, as its calls fail before curl runs.
 */
#include "client/curl_request.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/server_host.h"
#include "client/api_request.h"
#include "platform/child_process.h"
#include "platform/poll_wait.h"
#include "platform/temporary_directory.h"
#include "env_guard.h"

namespace zuvek::client {
namespace {

using platform::SocketAddress;
using testing::EnvGuard;

// The text must parse, since the result is dereferenced unchecked.
SocketAddress address(const char* text) { return *platform::parse_socket_address(text); }

TEST(CurlRequest, UrlNamesTheHostOrTheAddress) {
  struct Case { const char* server; const char* host; const char* url; };
  // With an unspecified address the URL names the host and leaves the resolving to others; ports
  // 443, 8080 and 19080 are then left out, while 8443 is kept. With a real address the URL carries
  // that address, not the host, along with its port, even 443, and IPv6 goes in brackets.
  const Case cases[] = {
      {"0.0.0.0:443", "mail.example", "https://mail.example/v1/x"},
      {"0.0.0.0:8080", "mail.example", "https://mail.example/v1/x"},
      {"0.0.0.0:19080", "mail.example", "https://mail.example/v1/x"},
      {"0.0.0.0:8443", "mail.example", "https://mail.example:8443/v1/x"},
      {"10.1.2.3:443", "10.1.2.3", "https://10.1.2.3:443/v1/x"},
      {"[2001:db8::1]:443", "2001:db8::1", "https://[2001:db8::1]:443/v1/x"},
      {"127.0.0.1:8443", "localhost", "https://127.0.0.1:8443/v1/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(curl_url(address(c.server), c.host, "/v1/x"), c.url) << c.host;
}

TEST(CurlRequest, ArgumentsCarryNoUrlCredentialOrBody) {
  using Words = std::vector<std::string>;
  // "--config -" makes curl read the rest from standard input, so the URL, credential and body do
  // not show up in the process list. "-q" has to come first, because curl honours it only as the
  // first argument. "=https" allows that protocol alone.
  EXPECT_EQ(curl_arguments("https://mail.example/v1/x?t=1", "POST", 10000),
            (Words{"-q", "-sS", "--proto", "=https", "--tlsv1.2", "--max-time", "10.000", "-X", "POST", "-w",
                   "\n__HTTP_CODE__:%{http_code}", "--config", "-"}));
  // A loopback address in the URL adds "--noproxy *", so a proxy named in the environment is not
  // asked to reach this machine's own loopback.
  EXPECT_EQ(curl_arguments("https://[::1]:8443/v1/x", "GET", 250),
            (Words{"-q", "-sS", "--noproxy", "*", "--proto", "=https", "--tlsv1.2", "--max-time", "0.250", "-X", "GET",
                   "-w", "\n__HTTP_CODE__:%{http_code}", "--config", "-"}));
}

TEST(CurlRequest, MaxTimeHasThreeDecimalsAndIsNeverZero) {
  struct Case { std::uint64_t ms; const char* text; };
  // Whole seconds, then the remainder padded to three digits: 61005 gives 61 and 005. Zero is
  // raised to 0.001 because curl takes a maximum time of 0 as no limit at all.
  const Case cases[] = {{10000, "10.000"}, {2500, "2.500"}, {250, "0.250"}, {1, "0.001"}, {0, "0.001"}, {61005, "61.005"}};
  for (const auto& c : cases) EXPECT_EQ(curl_max_time(c.ms), c.text);
}

TEST(CurlRequest, ConfigurationLines) {
  struct Case { std::optional<std::string_view> credential; std::optional<std::string_view> body; const char* text; };
  // The quote in the path gets a backslash, since a bare one would end the quoted value early.
  const char* url = "url = \"https://h/v1/register/t\\\"x\"\n";
  // "Bearer " and "ApiKey " are recognised in exactly this case and with the space; anything else
  // gets "Bearer " put in front, so "bearer tok" becomes "Bearer bearer tok". Quotes, backslashes
  // and line feeds are dropped from a credential, but escaped in a body, where a form feed passes
  // unchanged. An empty body still yields its two lines, while nullopt yields none.
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""},
      {"tok", std::nullopt, "header = \"Authorization: Bearer tok\"\n"},
      {"Bearer tok", std::nullopt, "header = \"Authorization: Bearer tok\"\n"},
      {"ApiKey k", std::nullopt, "header = \"Authorization: ApiKey k\"\n"},
      {"bearer tok", std::nullopt, "header = \"Authorization: Bearer bearer tok\"\n"},
      {"a\"b\\c", std::nullopt, "header = \"Authorization: Bearer abc\"\n"},
      {"Bearer\ntok", std::nullopt, "header = \"Authorization: Bearer Bearertok\"\n"},
      {std::nullopt, "", "header = \"Content-Type: application/json\"\ndata-binary = \"\"\n"},
      {"t", "{\"a\":\"q\\\"\t\r\n\f\"}",
       "header = \"Authorization: Bearer t\"\nheader = \"Content-Type: application/json\"\n"
       "data-binary = \"{\\\"a\\\":\\\"q\\\\\\\"\\t\\r\\n\f\\\"}\"\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(curl_config("https://h/v1/register/t\"x", c.credential, c.body).view(), std::string(url) + c.text);
  }
  // Two characters in, a backslash and a quote, and four out.
  EXPECT_EQ(curl_config_escape("\\\"").view(), "\\\\\\\"");
}

TEST(CurlRequest, OutputGivesStatusAndBody) {
  struct Case { std::string output; std::uint16_t status; const char* body; const char* error; };
  // The last marker counts, so a look-alike earlier in the output stays part of the body. One
  // carriage return before the marker's line feed is dropped: "a\r\r" leaves "a\r". Blanks around
  // the number and a plus sign are accepted, but it must fit 16 bits, which 70000 does not.
  const Case cases[] = {
      {"{\"ok\":1}\n__HTTP_CODE__:200", 200, "{\"ok\":1}", ""},
      {"\n__HTTP_CODE__:204", 204, "", ""},
      {"a\r\n__HTTP_CODE__:200", 200, "a", ""},
      {"a\r\r\n__HTTP_CODE__:200", 200, "a\r", ""},
      {"x\n__HTTP_CODE__:1\n__HTTP_CODE__: +404 \n", 404, "x\n__HTTP_CODE__:1", ""},
      {"no marker", 0, "", "missing status marker"},
      {"\n__HTTP_CODE__:", 0, "", "cannot parse integer from empty string"},
      {"\n__HTTP_CODE__:2x", 0, "", "invalid digit found in string"},
      {"\n__HTTP_CODE__:70000", 0, "", "number too large to fit in target type"},
  };
  for (const auto& c : cases) {
    const auto reply = read_curl_output(c.output);
    // An empty error column means success, so this one comparison covers both the outcome and the
    // text.
    EXPECT_EQ(reply ? "" : reply.error().message(), c.error) << c.output;
    if (reply) {
      EXPECT_EQ(*reply, (HttpReply{c.status, c.body})) << c.output;
    }
  }
}

TEST(CurlRequest, OnlyResolvingAndConnectingFailuresReachNoServer) {
  struct Case { const char* name; Result<HttpReply> result; Reach reach; };
  // Exit codes 6 and 7 come before there is a connection, so the request cannot have arrived.
  // After a timeout, an empty reply, a kill without an exit code or output without a marker it may
  // have, so these count as unanswered. A 500 is still an answer.
  const Case cases[] = {
      {"reply", HttpReply{500, "no"}, Reach::answered},
      {"exit 6", Error(CurlFailure{6, "curl: (6) Could not resolve host"}), Reach::unconnected},
      {"exit 7", Error(CurlFailure{7, "curl: (7) Failed to connect"}), Reach::unconnected},
      {"exit 28", Error(CurlFailure{28, "curl: (28) Operation timed out"}), Reach::unanswered},
      {"exit 52", Error(CurlFailure{52, "curl: (52) Empty reply from server"}), Reach::unanswered},
      {"killed", Error(CurlFailure{std::nullopt, ""}), Reach::unanswered},
      {"no marker", Error("missing status marker"), Reach::unanswered},
  };
  for (const Case& c : cases) EXPECT_EQ(curl_reach(c.result), c.reach) << c.name;
}

// The loopback mail service with its certificates, reached by curl through its proxy port as
// the default host.
class CurlThroughService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new platform::TemporaryDirectory(std::move(*platform::TemporaryDirectory::create()));
    platform::SpawnRequest request;
    request.program = "/usr/bin/python3";
    const std::string here = __FILE__;  // the driver script lies beside this file
    // The first word is the program's own name as it will see it; the script and its working
    // directory follow.
    request.arguments = {"python3", here.substr(0, here.rfind('/')) + "/https_service.py", directory_->path()};
    request.input = platform::ChildStdio::pipe;
    request.output = platform::ChildStdio::pipe;
    auto child = platform::ChildProcess::spawn(request);
    ASSERT_TRUE(child) << child.error().message();
    service_ = new platform::ChildProcess(std::move(*child));
    std::string line;
    const auto deadline = platform::Deadline::after_ms(20000);
    // A pipe may deliver the line in pieces, so they are gathered until the line feed. The
    // deadline is fixed before the loop and so bounds the whole start, not each wait.
    while (line.find('\n') == std::string::npos) {
      auto ready = platform::wait_ready(service_->output().get(), platform::Readiness::readable, deadline);
      ASSERT_TRUE(ready && *ready) << "the mail service did not start";
      char piece[512];
      const ssize_t got = ::read(service_->output().get(), piece, sizeof piece);
      if (got > 0) line.append(piece, static_cast<std::size_t>(got));
      // Zero means that the output was closed before the line was complete; without this check the
      // loop would keep reading a pipe that has ended.
      ASSERT_NE(got, 0) << "the mail service ended: " << line;
    }
    std::istringstream words(line);
    // The line holds the port and two file names parted by blanks, so neither name may contain a
    // blank.
    words >> port_ >> trusted_ >> untrusted_;
  }
  // The service goes before the directory it was given, so its files do not vanish while it runs.
  // If the set-up stopped early the pointers are null, and deleting null does nothing.
  static void TearDownTestSuite() {
    delete service_;  // closing its input stops it; the owner reaps it
    delete directory_;
  }
  void SetUp() override { set_server_host(std::string(kDefaultHostForTest)); }

  // Points curl at the service through its proxy port, with the given certificate authority.
  void route_through_service(const std::string& ca) {
    ::setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(port_)).c_str(), 1);
    ::setenv("CURL_CA_BUNDLE", ca.c_str(), 1);
    ::unsetenv("NO_PROXY");
    ::unsetenv("no_proxy");
    ::setenv("HOME", directory_->path().c_str(), 1);
  }

  Result<HttpReply> request(const std::string& ca, std::string_view method, std::string_view path,
                            std::optional<std::string_view> credential, std::optional<std::string_view> body,
                            std::size_t max_reply_bytes = kMaxReplyBytes) {
    // Has to come before the routing, which changes exactly these five variables. They are put
    // back on return, when the curl run is over.
    EnvGuard guard({"HTTPS_PROXY", "CURL_CA_BUNDLE", "NO_PROXY", "no_proxy", "HOME"});
    route_through_service(ca);
    return https_via_curl(address("0.0.0.0:443"), method, path, credential, body, 20000, max_reply_bytes);
  }

  static constexpr std::string_view kDefaultHostForTest = "mail.zuvek.example";
  // Static, because GoogleTest makes a new fixture object for each test, while the service and its
  // directory must outlive them all.
  static inline platform::TemporaryDirectory* directory_ = nullptr;
  static inline platform::ChildProcess* service_ = nullptr;
  static inline int port_ = 0;
  static inline std::string trusted_, untrusted_;
};

TEST_F(CurlThroughService, TrustedCertificateCarriesCredentialAndBody) {
  const auto reply = request(trusted_, "PUT", "/v1/echo?ticket=t1", "tok", "{\"a\":\"b\\\"c\"}");
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->status, 200);
  // The service sends back what it received as JSON text, so these checks look at the request as
  // it arrived, after curl has read the configuration.
  EXPECT_NE(reply->body.view().find("\"method\":\"PUT\",\"path\":\"/v1/echo?ticket=t1\""), std::string::npos) << reply->body.view();
  EXPECT_NE(reply->body.view().find("[\"Authorization\",\"Bearer tok\"]"), std::string::npos) << reply->body.view();
  EXPECT_NE(reply->body.view().find("[\"Content-Type\",\"application/json\"]"), std::string::npos) << reply->body.view();
  // The body is JSON inside JSON, so its quotes gain a backslash and its own escaped quote becomes
  // three backslashes and a quote. Finding it whole shows that curl undoes the escaping done for
  // the configuration.
  EXPECT_NE(reply->body.view().find("\"body\":\"{\\\"a\\\":\\\"b\\\\\\\"c\\\"}\",\"tls\":true"), std::string::npos) << reply->body.view();
}

TEST_F(CurlThroughService, ErrorStatusesAreReplies) {
  const auto reply = request(trusted_, "GET", "/v1/nothing-here", std::nullopt, std::nullopt);
  ASSERT_TRUE(reply) << reply.error().message();
  // The arguments hold no "--fail", so curl ends normally on a 404 and its status and body reach
  // the caller as a reply.
  EXPECT_EQ(*reply, (HttpReply{404, "{\"error\":\"not found\"}"}));
}

TEST_F(CurlThroughService, UntrustedCertificateIsACurlFailure) {
  const auto reply = request(untrusted_, "GET", "/v1/echo", std::nullopt, std::nullopt);
  ASSERT_FALSE(reply);
  ASSERT_NE(reply.error().curl(), nullptr) << reply.error().message();
  // 60 is curl's exit code for a peer certificate it cannot verify.
  EXPECT_EQ(reply.error().curl()->code, 60);
  EXPECT_TRUE(reply.error().message().starts_with("https request failed: curl: (60) ")) << reply.error().message();
}

TEST_F(CurlThroughService, ARcFileOfTheUserIsNotRead) {
  // A .curlrc that turns certificate checks off would make the untrusted certificate pass.
  std::ofstream(directory_->path() + "/.curlrc") << "insecure\n";
  // The file stays in the shared home directory, so a later test that expects this certificate to
  // fail also relies on it being ignored.
  const auto reply = request(untrusted_, "GET", "/v1/echo", std::nullopt, std::nullopt);
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().curl(), nullptr);
}

TEST_F(CurlThroughService, ReplyOverTheBoundEndsCurl) {
  // No limit is passed, so the fixture's default of kMaxReplyBytes applies.
  const auto reply = request(trusted_, "GET", "/v1/big", std::nullopt, std::nullopt);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "http response exceeded maximum allowed size");
}

TEST_F(CurlThroughService, TheBodyIsBoundedByTheRequestsOwnLimit) {
  struct Case { std::size_t body_bytes, limit; bool fits; };
  // The limit counts the body alone, without the status marker that curl appends: a body of
  // exactly the limit passes and one more byte fails, for the small bound as for the mailbox one.
  const Case cases[] = {
      {kMaxReplyBytes, kMaxReplyBytes, true},
      {kMaxReplyBytes + 1, kMaxReplyBytes, false},
      {kMaxMailboxReplyBytes, kMaxMailboxReplyBytes, true},
      {kMaxMailboxReplyBytes + 1, kMaxMailboxReplyBytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body_bytes);
    const auto reply = request(trusted_, "GET", "/v1/sized?n=" + std::to_string(c.body_bytes), std::nullopt,
                               std::nullopt, c.limit);
    if (c.fits) {
      ASSERT_TRUE(reply) << reply.error().message();
      EXPECT_EQ(reply->status, 200);
      EXPECT_EQ(reply->body.size(), c.body_bytes);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().message(), "http response exceeded maximum allowed size");
    }
  }
}

TEST_F(CurlThroughService, UnresolvedServerTakesTheHttpsRoadAndItsFailuresAreRetried) {
  // This test calls api_request itself instead of the fixture's request(), so it must guard the
  // variables and set the route on its own, with the insecure setting as a sixth name.
  EnvGuard guard({"HTTPS_PROXY", "CURL_CA_BUNDLE", "NO_PROXY", "no_proxy", "HOME", "ZUVEK_INSECURE_HTTP"});
  ::setenv("ZUVEK_INSECURE_HTTP", "1", 1);  // never for the unspecified address
  route_through_service(trusted_);
  const auto reply = api_request(address("0.0.0.0:443"), "GET", "/v1/echo", "tok", std::nullopt, RetryPolicy{3, 10000, 1});
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->status, 200);
  route_through_service(untrusted_);
  // After the retries the caller still gets curl's own failure, not a general error.
  const auto failed = api_request(address("0.0.0.0:443"), "GET", "/v1/echo", "tok", std::nullopt, RetryPolicy{3, 10000, 1});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().curl(), nullptr);
}

TEST(CurlRequestStart, MissingCurlIsProgramNotFound) {
  EnvGuard guard({"PATH"});
  ::setenv("PATH", "/nonexistent:relative/bin", 1);
  // Neither PATH entry leads to curl, so the call fails at the start of the program.
  const auto reply = https_via_curl(address("0.0.0.0:443"), "GET", "/v1/x", std::nullopt, std::nullopt, 1000);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "program not found");
  // PATH is still broken here, so getting the text about the path shows that the request is
  // checked before the program is looked for.
  const auto refused = https_via_curl(address("0.0.0.0:443"), "GET", "/v1/x\r\n", std::nullopt, std::nullopt, 1000);
  EXPECT_EQ(refused.error().message(), "refusing request: path contains a control character");
  const std::optional<std::string> kept = get_server_host();
  // The host becomes part of the configuration text, where a line break would begin a second
  // setting.
  set_server_host("mail.example\nurl = \"http://evil.example/\"");
  const auto bad_host = https_via_curl(address("0.0.0.0:443"), "GET", "/v1/x", std::nullopt, std::nullopt, 1000);
  // Put back right after the call; a host that was not set returns as empty text.
  set_server_host(kept.value_or(""));
  EXPECT_EQ(bad_host.error().message(), "refusing request: host contains a control character");
}

}  // namespace
}  // namespace zuvek::client
