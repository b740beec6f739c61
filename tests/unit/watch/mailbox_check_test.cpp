/*
 * Sorts poll errors into transient and lasting ones, using a table that mixes system errors, I/O
 * kinds, curl failures and plain text errors. Each row is built as the error type itself, so the
 * classifier sees the same kinds of value that polling code can hand it.
 */
#include "watch/mailbox_check.h"

#include <gtest/gtest.h>

#include "platform/io_error.h"
#include "platform/os_error.h"

namespace zuvek::watch {
namespace {

TEST(TransientPollErrorTest, KindsAndCurlCodes) {
  // Code 35 appears with both results, so for it the message decides: a reset or an unexpected end
  // is transient, a failed certificate check is not. A curl failure without a code counts as
  // lasting.
  struct Case {
    Error error;
    bool transient;
  } cases[] = {
      {platform::os_error(ECONNREFUSED), true},
      {platform::os_error(ECONNRESET), true},
      {platform::os_error(EHOSTUNREACH), true},
      {platform::os_error(ENETUNREACH), true},
      {platform::os_error(ECONNABORTED), true},
      {platform::os_error(EPIPE), true},
      {platform::os_error(ETIMEDOUT), true},
      {platform::os_error(EINTR), true},
      {platform::io_error(platform::kTimedOut, "deadline has elapsed"), true},
      {platform::io_error(platform::kUnexpectedEof, "early end"), true},
      {platform::os_error(EACCES), false},
      {Error("malformed HTTP response headers"), false},
      {Error(CurlFailure{7, "couldn't connect"}), true},
      {Error(CurlFailure{28, "timeout"}), true},
      {Error(CurlFailure{92, "stream"}), true},
      {Error(CurlFailure{35, "OpenSSL: Connection Reset by peer"}), true},
      {Error(CurlFailure{35, "Unexpected EOF while reading"}), true},
      {Error(CurlFailure{35, "certificate verify failed"}), false},
      {Error(CurlFailure{60, "certificate problem"}), false},
      {Error(CurlFailure{std::nullopt, "killed"}), false},
  };
  for (const Case& c : cases) {
    // Rows have no names, so the error's message identifies the one that failed.
    SCOPED_TRACE(c.error.message());
    EXPECT_EQ(is_transient_poll_error(c.error), c.transient);
  }
}

}  // namespace
}  // namespace zuvek::watch
