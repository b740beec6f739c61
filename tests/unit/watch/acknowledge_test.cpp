/*
 * Pins the JSON body that acknowledges messages by id and the mode that is sent with it, comparing
 * whole results built from plain arguments.
 */
#include "watch/acknowledge.h"

#include <gtest/gtest.h>

namespace zuvek::watch {
namespace {

TEST(AcknowledgementTest, BodyKeepsOrderAndRepeats) {
  // The second 17 must survive, and 18446744073709551615 is 2^64 - 1, so ids have to print as
  // unsigned 64-bit integers.
  const std::uint64_t ids[] = {17, 18, 17, 18446744073709551615ull};
  EXPECT_EQ(acknowledgement_body(ids), R"({"msg_ids":[17,18,17,18446744073709551615]})");
  EXPECT_EQ(acknowledgement_body({}), R"({"msg_ids":[]})");
}

TEST(AcknowledgementTest, ModeWord) {
  // With forever false and nothing saved, once_exit goes out as legacy; the forever rows send the
  // effective mode unchanged, saved or not.
  struct Case {
    bool forever, saved;
    WakeMode effective, sent;
  } cases[] = {
      {false, true, WakeMode::legacy, WakeMode::legacy},        // pop
      {false, true, WakeMode::once_exit, WakeMode::once_exit},  // wait that saved
      {false, false, WakeMode::once_exit, WakeMode::legacy},    // wait that only dropped
      {true, false, WakeMode::hook_error, WakeMode::hook_error},
      {true, true, WakeMode::unarmed, WakeMode::unarmed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(acknowledgement_mode(c.forever, c.saved, c.effective), c.sent);
  }
  EXPECT_EQ(wake_mode_word(WakeMode::hook_error), "hook_error");
  EXPECT_EQ(wake_mode_word(WakeMode::exec_hook), "exec_hook");
  EXPECT_EQ(wake_mode_word(WakeMode::webhook), "webhook");
}

}  // namespace
}  // namespace zuvek::watch
