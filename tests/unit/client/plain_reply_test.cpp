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

// Heads of odd shapes: whether they end the reply, and what each reading gives for them.
TEST(PlainReply, OddHeadsAreReadAsBefore) {
  struct Case {
    std::string received;
    bool complete;
    std::uint16_t status;
    std::string body;
    const char* strict_error;  // "" when strict reading gives the same reply
  };
  const std::string lf_lines = "HTTP/1.1 200 OK\r\n" + std::string(1000, '\n');
  std::string short_lines = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 1000; ++i) short_lines += "a:b\r\n";
  const Case cases[] = {
      // A status line followed by line feeds: its lines are blank, so strictly not headers.
      {lf_lines + "\r\n\r\n", false, 200, "", "malformed HTTP header"},
      {lf_lines + "\r\n\r\n{}", false, 200, "{}", "malformed HTTP header"},
      {lf_lines + "Content-Length: 2\r\n\r\n{}", true, 200, "{}", "malformed HTTP header"},
      {lf_lines, false, 200, "", "malformed HTTP response headers"},  // no end of the head at all
      {"HTTP/1.1 200 OK\n\n\n", false, 200, "", "malformed HTTP response headers"},
      {short_lines + "\r\n", false, 200, "", ""},
      {short_lines + "Content-Length: 2\r\n\r\n{}", true, 200, "{}", ""},
      {"HTTP/1.1 200 OK\r\n\r\n\r\n\r\n", false, 200, "\r\n\r\n", ""},  // the first blank line ends the head
      {"HTTP/1.1 204 No Content\r\n\r\n\r\n\r\n", true, 204, "\r\n\r\n", ""},
      // Folded lines: a continuation without a colon is malformed, one with a colon is a header.
      {"HTTP/1.1 200 OK\r\nX: a\r\n b\r\n\r\n", false, 200, "", "malformed HTTP header"},
      {"HTTP/1.1 200 OK\r\nX: a\r\n\tb:c\r\n\r\n", false, 200, "", ""},
      {"HTTP/1.1 200 OK\r\n:x\r\n\r\n", false, 200, "", ""},
      {"HTTP/1.1 200 OK\r\nX\r\n\r\n", false, 200, "", "malformed HTTP header"},
      // The lenient length search trims the name and looks at every line, the status line too;
      // the strict check takes the name as it stands.
      {"HTTP/1.1 200 OK\r\n Content-Length: 2\r\n\r\nhi", true, 200, "hi", ""},
      {"HTTP/1.1 200 OK\r\n Content-Length: 9\r\n\r\nhi", false, 200, "hi", ""},
      {"Content-Length: 2\r\n\r\nhi", true, 2, "hi", "invalid HTTP status line"},  // its second word
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:2\r\r\n\r\nhi", true, 200, "hi", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\rx\r\n\r\nhi", false, 200, "hi", "invalid digit found in string"},
      {"HTTP/1.1 200 OK\r\nContent-Length:\xC2\xA0" "2\xC2\xA0\r\n\r\nhi", true, 200, "hi", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\xFF\r\n\r\nhi", false, 200, "hi",
       "invalid utf-8 sequence of 1 bytes from index 34"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\xFF\r\nContent-Length: 1\r\n\r\nhi", true, 200, "hi",
       "invalid utf-8 sequence of 1 bytes from index 34"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: x\r\n\r\nhi", true, 200, "hi",
       "invalid digit found in string"},  // every strict line is checked, not only the first
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX\r\n\r\nhi", true, 200, "hi", "malformed HTTP header"},
      {"HTTP/1.1 200 OK\r\nX\r\nContent-Length: x\r\n\r\nhi", false, 200, "hi", "malformed HTTP header"},
      {"HTTP/1.1 200 OK\nContent-Length: 2\n\r\n\r\nhi", true, 200, "hi", "malformed HTTP header"},
      // Bytes that are not UTF-8: in the status line, the head and the body.
      {"HTTP/1.1\xFF 200 OK\r\n\r\nhi", false, 200, "hi", "invalid utf-8 sequence of 1 bytes from index 8"},
      {"HTTP/1.1 \xE2\x80\x83" "201\xC2\x85OK\r\n\r\n", false, 201, "", ""},
      {"HTTP/1.1 \xE2\x80" "201 OK\r\n\r\n", false, 0, "", "invalid utf-8 sequence of 2 bytes from index 9"},
      {"HTTP/1.1 200 \xF0\x9F\r\nX: \xE2\r\n\r\n\xC3(\xE2\x82", false, 200, "\xEF\xBF\xBD(\xEF\xBF\xBD",
       "invalid utf-8 sequence of 2 bytes from index 13"},
      {"HTTP/1.1 200 OK\r\n\r\n\xC3", false, 200, "\xEF\xBF\xBD", ""},
      {"\xFF\xFE", false, 0, "", "malformed HTTP response headers"},
      // Interim heads: skipped whatever they hold, up to the first head of another status.
      {"HTTP/1.1 100 C\r\nX\r\n\r\nHTTP/1.1 200 OK\r\n\r\nhi", false, 200, "hi", ""},
      {"HTTP/1.1 103 Hints\r\nLink: x\r\n\r\nHTTP/1.1 100 C\r\n\r\nHTTP/1.1 204 N\r\n\r\n", true, 204, "", ""},
      {"HTTP/1.1 100 C\r\nContent-Length: 2\r\n\r\nhi", false, 0, "", "malformed HTTP response headers"},
      {"HTTP/1.1 100 C\r\n\r\nHTTP/1.1 200 OK", false, 200, "", "malformed HTTP response headers"},
      {"HTTP/1.1 100 C\r\n\r\nhi\r\n\r\n", false, 0, "", "invalid HTTP status line"},
      {"HTTP/1.1 199 C\r\n\r\nHTTP/1.1 99 Low\r\n\r\n", false, 99, "", ""},
      {"HTTP/1.1 100 C\r\n\r\n\r\n\r\n", false, 0, "", "invalid HTTP status line"},
  };
  for (const auto& c : cases) {
    const std::string shown = c.received.size() > 200 ? c.received.substr(c.received.size() - 40) : c.received;
    EXPECT_EQ(plain_reply_complete(c.received), c.complete) << shown;
    for (std::size_t piece = 1; piece <= 3; ++piece) {
      PlainReplyProgress progress;
      bool complete = false;
      for (std::size_t used = 0; used < c.received.size() && !complete;) {
        used = std::min(c.received.size(), used + piece);
        complete = progress.complete(std::string_view(c.received).substr(0, used));
      }
      EXPECT_EQ(complete, c.complete) << shown << " /" << piece;
    }
    const auto lenient = read_plain_reply(c.received, false);
    ASSERT_TRUE(lenient) << shown;
    EXPECT_EQ(*lenient, (HttpReply{c.status, c.body})) << shown;
    const auto strict = read_plain_reply(c.received, true);
    EXPECT_EQ(strict ? "" : strict.error().message(), c.strict_error) << shown;
    if (strict) {
      EXPECT_EQ(*strict, (HttpReply{c.status, c.body})) << shown;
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
