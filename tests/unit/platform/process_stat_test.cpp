/*
 * Checks the parser for the kernel's process stat line on fixed texts, then the reader on live
 * process ids. The parser gives either all fields or none, whereas the reader also separates an
 * error from a process that does not exist.
 */
#include "platform/process_stat.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace zuvek::platform {
namespace {

// The command name may itself hold spaces and parentheses, so fields count from the last one. In
// "17 (a) b) (c) Z 1 17 9 0" that leaves state Z, parent 1, group 17 and session 9.
TEST(ProcessStat, FieldsFollowTheLastParenthesis) {
  struct Case {
    const char* text;
    char state;  // '\0': no fields
    std::uint32_t group, session;
  } cases[] = {
      {"4623 (cat) R 4621 4621 10082 0 -1 4194304", 'R', 4621, 10082},
      {"17 (a) b) (c) Z 1 17 9 0", 'Z', 17, 9},  // a command name with spaces and parentheses
      {"9 (x) X 1 0 0", 'X', 0, 0},
      {"9 (x) S 1 2", '\0', 0, 0},            // no session
      {"9 (x) S 1 2 -3 0", '\0', 0, 0},       // no number
      {"9 (x) SS 1 2 3 0", '\0', 0, 0},       // a state of one letter only
      {"9 (x)S 1 2 3 0", '\0', 0, 0},
      {"9 x S 1 2 3 0", '\0', 0, 0},
      {"", '\0', 0, 0},
  };
  for (const Case& c : cases) {
    const auto stat = parse_process_stat(c.text);
    if (c.state == '\0') {
      EXPECT_FALSE(stat) << c.text;
      continue;
    }
    ASSERT_TRUE(stat) << c.text;
    EXPECT_EQ(stat->state, c.state) << c.text;
    EXPECT_EQ(stat->group, c.group) << c.text;
    EXPECT_EQ(stat->session, c.session) << c.text;
    // Both Z (zombie) and X (dead) count as ended.
    EXPECT_EQ(stat->ended(), c.state == 'Z' || c.state == 'X') << c.text;
  }
}

TEST(ProcessStat, ThisProcessIsReadAndAnEndedOneIsNone) {
  auto own = read_process_stat(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(own && *own);
  EXPECT_EQ((*own)->group, static_cast<std::uint32_t>(::getpgrp()));
  EXPECT_EQ((*own)->session, static_cast<std::uint32_t>(::getsid(0)));
  EXPECT_FALSE((*own)->ended());
  auto none = read_process_stat(4194305);  // above the kernel's largest id
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace zuvek::platform
