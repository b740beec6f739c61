/*
 * Pins down how a webhook delivery is handed to curl and how its result is read back. The request
 * side checks the argument list and the config text, which together describe one POST. The answer
 * side feeds captured curl output through the parser, then adds the error text of a failed run.
 * The last test covers the wait before another attempt, where a parsed retry_after can replace the
 * table value.
 */
#include "watch/webhook.h"

#include <gtest/gtest.h>

namespace zuvek::watch {
namespace {

struct OutputCase {
  std::string output;
  std::uint16_t status;
  std::string response;
  // Empty means no usable header, which differs from a parsed 0: the wait tests treat the two
  // differently.
  std::optional<std::uint64_t> retry_after;
};

// Interim blocks are skipped, so 100 Continue followed by 503 yields 503. Header names match in
// any case, values are trimmed, and a date in Retry-After is passed over in favour of a later
// numeric one. A 000 marker does not override the 404 in the status line.
TEST(WebhookOutput, StatusHeadersAndBodyOfTheFinalBlock) {
  const std::vector<OutputCase> cases = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok\n__WH_CODE__:200", 200, "ok", std::nullopt},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 503 Busy\r\nretry-after:  7 \r\n\r\nlater\n__WH_CODE__:503", 503,
       "later", 7},
      {"HTTP/1.1 503 Busy\r\nRetry-After: Wed, 21 Oct 2015 07:28:00 GMT\r\nRetry-After: +0\r\n\r\n\n__WH_CODE__:503",
       503, "", 0},
      // No marker (the output was cut): the status line decides.
      {"HTTP/1.1 204 No Content\r\n\r\n", 204, "", std::nullopt},
      {"HTTP/1.1 404 Not Found\n\nmissing\n__WH_CODE__:000", 404, "missing", std::nullopt},
      // A body holding the marker text itself: the last marker is curl's.
      {"HTTP/1.1 500 X\r\n\r\nfake\n__WH_CODE__:200\n__WH_CODE__:500", 500, "fake\n__WH_CODE__:200", std::nullopt},
      {"\n__WH_CODE__:000", 0, "", std::nullopt},
      {"garbage", 0, "", std::nullopt},
  };
  for (const OutputCase& c : cases) {
    const WebhookAnswer answer = parse_webhook_output(c.output);
    // The raw output is streamed into the failure message because the rows share one loop and have
    // no names.
    EXPECT_EQ(answer.status, c.status) << c.output;
    EXPECT_EQ(answer.response, c.response) << c.output;
    EXPECT_EQ(answer.retry_after, c.retry_after) << c.output;
  }
}

TEST(WebhookOutput, FailedRunWithoutStatusAnswersWithCurlsErrorText) {
  const std::string refused = "curl: (7) Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server";
  // curl prints the write-out marker even when it could not connect.
  WebhookAnswer answer = webhook_answer(false, "\n__WH_CODE__:000", "  " + refused + "\n");
  // Status 0 stands for no HTTP answer; the error text then fills the response, with surrounding
  // whitespace trimmed.
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.response, refused);
  answer = webhook_answer(false, "", refused);
  EXPECT_EQ(answer.response, refused);
  // A status that did arrive keeps its body, even when curl failed afterwards.
  answer = webhook_answer(false, "HTTP/1.1 502 Bad\r\n\r\npartial", "curl: (18) transfer closed");
  EXPECT_EQ(answer.status, 502);
  EXPECT_EQ(answer.response, "partial");
}

TEST(WebhookRequest, ConfigCarriesUrlTokenAndEscapedBody) {
  const std::optional<SecretString> token(std::in_place, "to\"k\\e\r\nn");
  // Quotes, backslashes and line breaks are dropped from the token, so it cannot end its config
  // line early. The body must arrive intact, so it is escaped instead: a raw tab becomes \t and an
  // existing backslash is doubled.
  EXPECT_EQ(webhook_config("http://h/p?a=\"b\"", token, "{\"a\":\"x\\ty\"}\t").view(),
            "url = \"http://h/p?a=\\\"b\\\"\"\nheader = \"X-Wake-Token: token\"\n"
            "data-binary = \"{\\\"a\\\":\\\"x\\\\ty\\\"}\\t\"\n");
  // An empty token still writes the header line; an absent one omits it.
  const std::optional<SecretString> empty(std::in_place, "");
  EXPECT_EQ(webhook_config("u", empty, "").view(), "url = \"u\"\nheader = \"X-Wake-Token: \"\ndata-binary = \"\"\n");
  EXPECT_EQ(webhook_config("u", std::nullopt, "b").view(), "url = \"u\"\ndata-binary = \"b\"\n");
}

TEST(WebhookRequest, ArgumentsNeverHoldTheUrl) {
  WebhookEnvelope envelope;
  envelope.event_id = "id";
  envelope.attempt = 3;
  envelope.key_id = "kid";
  // The URL travels in the config that "--config -" reads from stdin, keeping it out of the
  // process list. curl honours -q as its first argument.
  const std::vector<std::string> loopback = webhook_arguments("http://127.0.0.1:1/secret", envelope, "ed25519=s");
  const std::vector<std::string> expected = {"-q", "-sS", "--noproxy", "*", "--max-time", "10", "-D", "-", "-w",
                                             "\n__WH_CODE__:%{http_code}", "-X", "POST", "-H",
                                             "Content-Type: application/json; charset=utf-8", "-H",
                                             "X-Zuvek-Event: mail.received", "-H", "X-Zuvek-Event-Id: id", "-H",
                                             "X-Zuvek-Attempt: 3", "-H", "X-Zuvek-Key-Id: kid", "-H",
                                             "X-Zuvek-Signature: ed25519=s", "--config", "-"};
  EXPECT_EQ(loopback, expected);
  // A remote host loses the two proxy-bypass arguments, so --max-time moves up to index 2.
  const std::vector<std::string> remote = webhook_arguments("https://hooks.example/secret", envelope, "ed25519=s");
  EXPECT_EQ(remote.size(), expected.size() - 2);
  EXPECT_EQ(remote[2], "--max-time");
}

TEST(WebhookRetry, WaitTableAndServerWait) {
  EXPECT_EQ(webhook_wait_secs(0, std::nullopt), 1u);
  EXPECT_EQ(webhook_wait_secs(4, std::nullopt), 16u);
  // A server wait replaces the table value but is held between 1 and 60 seconds: 0 becomes 1, 7
  // stays, 300 becomes 60.
  EXPECT_EQ(webhook_wait_secs(2, 0), 1u);
  EXPECT_EQ(webhook_wait_secs(2, 7), 7u);
  EXPECT_EQ(webhook_wait_secs(0, 300), 60u);
}

}  // namespace
}  // namespace zuvek::watch
