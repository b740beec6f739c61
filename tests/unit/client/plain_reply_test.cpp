#include "client/plain_reply.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/io_error.h"

namespace zuvek::client {
namespace {

TEST(PlainReply, CompleteOnceTheAnnouncedBodyOrABodylessHeadArrived) {
  struct Case { std::string received; bool complete; };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nh", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", true},
      {"HTTP/1.1 200 OK\r\ncontent-length:  +2 \r\n\r\nhi", true},
      {"HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nhi", true},  // blank before the colon still counts here
      {"HTTP/1.1 200 OK\r\nContent-Length: x\r\nContent-Length: 2\r\n\r\nhi", true},  // the first usable line
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\n\r\nno length: read until close", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", false},
      {"HTTP/1.1 204 No Content\r\n\r\n", true},
      {"HTTP/1.1 304 Not Modified\r\nETag: x\r\n\r\n", true},
      {"HTTP/1.1 100 Continue\r\n\r\n", false},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", true},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain_reply_complete(c.received), c.complete) << c.received;
    // Fed as it arrives, in pieces of every size, the answer at each step is the one for the
    // bytes so far (a head's end split between pieces included).
    for (std::size_t piece = 1; piece <= 5; ++piece) {
      PlainReplyProgress progress;
      for (std::size_t used = 0; used < c.received.size();) {
        used = std::min(c.received.size(), used + piece);
        const std::string_view so_far = std::string_view(c.received).substr(0, used);
        const bool complete = progress.complete(so_far);
        EXPECT_EQ(complete, plain_reply_complete(so_far)) << c.received << " @" << used << "/" << piece;
        if (complete) break;
      }
    }
  }
}

struct ReadCase {
  std::string received;
  std::uint16_t status;
  std::string body;
  const char* strict_error;  // "" when strict reading gives the same reply
};

TEST(PlainReply, ReadsStatusAndBodyLenientlyAndStrictly) {
  const ReadCase cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", 200, "hello", ""},  // not cut to the length
      {"HTTP/1.1 +204 No Content\r\n\r\n", 204, "", ""},
      {"HTTP/1.1 abc\r\n\r\n", 0, "", ""},
      {"HTTP/1.1 70000 Big\r\n\r\nx", 0, "x", ""},
      {"HTTP/1.1\r\n\r\n", 0, "", ""},
      {"  HTTP/1.1   404\tNot Found\r\n\r\n{}", 404, "{}", "invalid HTTP status line"},
      {"http/1.1 200 OK\r\n\r\n", 200, "", "invalid HTTP status line"},
      {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", 200, "", "malformed HTTP header"},
      {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", 200, "", "invalid digit found in string"},
      {"HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n", 200, "", "cannot parse integer from empty string"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 200, "", "number too large to fit in target type"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", 200, "abcd", "unexpected end of file"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 9\r\n\r\nab", 200, "ab", "unexpected end of file"},
      {"HTTP/1.1 200 OK\r\nContent-Length : 9\r\n\r\nab", 200, "ab", ""},  // not the exact name: unchecked
      {"HTTP/1.1 200 \xFFOK\r\n\r\n", 200, "", "invalid utf-8 sequence of 1 bytes from index 13"},
      {"HTTP/1.1 200 OK\r\n\r\nbad \xFF body", 200, "bad \xEF\xBF\xBD body", ""},
      {"HTTP/1.1 200 OK\r\nX: y", 200, "", "malformed HTTP response headers"},  // no blank line
      {"abc", 0, "", "malformed HTTP response headers"},
      {"", 0, "", "unexpected end of file"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n\r\n{}", 201, "{}", ""},
      {"HTTP/1.1 100 Continue\r\n\r\n", 0, "", "unexpected end of file"},
  };
  for (const auto& c : cases) {
    const auto lenient = read_plain_reply(c.received, false);
    ASSERT_TRUE(lenient) << c.received;
    EXPECT_EQ(*lenient, (HttpReply{c.status, c.body})) << c.received;
    const auto strict = read_plain_reply(c.received, true);
    EXPECT_EQ(strict ? "" : strict.error().message(), c.strict_error) << c.received;
    if (strict) {
      EXPECT_EQ(*strict, (HttpReply{c.status, c.body})) << c.received;
    }
  }
}

TEST(PlainReply, StrictEndOfFileIsAnIoErrorOfItsKind) {
  const auto strict = read_plain_reply("", true);
  ASSERT_FALSE(strict);
  EXPECT_TRUE(platform::has_io_kind(strict.error(), platform::kUnexpectedEof));
  EXPECT_EQ(malformed_header_error().message(), "malformed HTTP header");
}

}  // namespace
}  // namespace zuvek::client
