/*
 * Covers the marker file that records the last activity time: its path, the number format
 * accepted, and writes that replace the file whole. Writing reports nothing to its caller, so the
 * tests judge it by reading the value back and by listing the directory for leftovers.
 */
#include "daemon/last_activity.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/disk_test.h"

namespace zuvek::daemon {
namespace {

TEST(LastActivityPath, StemIsTheNameBeforeItsLastDot) {
  struct Case {
    const char* config;
    const char* marker;
  };
  // A leading dot belongs to the stem, so ".hidden" gives "..hidden". A stem that isn't valid
  // UTF-8 becomes "identity", while bad bytes after the last dot don't matter: "x.\xff" still
  // gives "x". A path with no file name uses .zuvek.
  const Case cases[] = {
      {"/h/.zuvek/identity.json", "/h/.zuvek/.identity.last_activity_ms"},
      {"/h/a.b.json", "/h/.a.b.last_activity_ms"},
      {"/h/.hidden", "/h/..hidden.last_activity_ms"},
      {"/h/plain", "/h/.plain.last_activity_ms"},
      {"identity.json", ".identity.last_activity_ms"},
      {"", ".zuvek/.identity.last_activity_ms"},
      {"/", ".zuvek/.identity.last_activity_ms"},
      {"/h/.json", "/h/..json.last_activity_ms"},
      {"/h/\xff.json", "/h/.identity.last_activity_ms"},
      {"/h/x.\xff", "/h/.x.last_activity_ms"},
      {"/h/\xc3\xa9.\xc3", "/h/.\xc3\xa9.last_activity_ms"},
      {"/h/x.\xff.json", "/h/.identity.last_activity_ms"},
      {"/h/\xff", "/h/.identity.last_activity_ms"},
      {"/h/.\xff", "/h/.identity.last_activity_ms"},
  };
  for (const Case& c : cases) EXPECT_EQ(last_activity_path(c.config), c.marker) << c.config;
}

class LastActivityTest : public zuvek::testing::DiskTest {
 protected:
  std::string config() const { return at("cfg/identity.json"); }
  std::string marker() const { return last_activity_path(config()); }
};

TEST_F(LastActivityTest, ReadsTrimmedDecimalsAndNothingElse) {
  ASSERT_TRUE(platform::create_directories(at("cfg")));
  struct Case {
    const char* content;
    std::optional<std::uint64_t> value;
  };
  // Surrounding whitespace, one plus sign and leading zeros are accepted. 18446744073709551615 is
  // the largest 64-bit value; one more is refused rather than wrapped.
  const Case cases[] = {
      {"1700000000123\n", 1700000000123},
      {"  42\t", 42},
      {"+5", 5},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"1 2", std::nullopt},
      {"\xff", std::nullopt},
  };
  for (const Case& c : cases) {
    make_file(marker(), c.content);
    EXPECT_EQ(read_last_activity(config()), c.value) << c.content;
  }
}

TEST_F(LastActivityTest, WriteCreatesTheDirectoryAndReplacesWhole) {
  // A missing file reads as no value; the directory doesn't exist yet either, so the next write
  // has to create it.
  EXPECT_EQ(read_last_activity(config()), std::nullopt);
  write_last_activity(config(), 0);
  EXPECT_EQ(content_of(marker()), "0");
  write_last_activity(config(), 1700000000123);
  EXPECT_EQ(content_of(marker()), "1700000000123");
  EXPECT_EQ(names_in(at("cfg")), std::vector<std::string>{".identity.last_activity_ms"});
}

TEST_F(LastActivityTest, FailedRenameLeavesNoTemporaryFile) {
  // A directory in the marker's place refuses the rename; the write must clean up after itself.
  ASSERT_TRUE(platform::create_directories(marker()));
  write_last_activity(config(), 8);
  // The one name left is the blocking directory itself.
  EXPECT_EQ(names_in(at("cfg")), std::vector<std::string>{".identity.last_activity_ms"});
  EXPECT_EQ(read_last_activity(config()), std::nullopt);
}

TEST_F(LastActivityTest, RacingWritersLeaveOneCompleteValue) {
  std::vector<pid_t> children;
  // Each child writes its own value, 1000000 to 1000003. The directory isn't made beforehand, so
  // the children also race to create it.
  for (int i = 0; i < 4; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the rest of the test program nor flushes
    // output buffers copied from the parent.
    if (child == 0) {
      for (int round = 0; round < 50; ++round) write_last_activity(config(), 1000000 + i);
      ::_exit(0);
    }
    children.push_back(child);
  }
  // All writers must have ended before the value and the directory are inspected.
  for (pid_t child : children) ::waitpid(child, nullptr, 0);
  const auto value = read_last_activity(config());
  ASSERT_TRUE(value.has_value());
  // Whichever child renamed last wins, so the whole range is accepted.
  EXPECT_GE(*value, 1000000u);
  EXPECT_LE(*value, 1000003u);
  EXPECT_EQ(names_in(at("cfg")), std::vector<std::string>{".identity.last_activity_ms"});
}

}  // namespace
}  // namespace zuvek::daemon
