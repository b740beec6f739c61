#include "daemon/stale_pid_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_system.h"

#include "../support/disk_test.h"

namespace zuvek::daemon {
namespace {

class StalePidFileTest : public zuvek::testing::DiskTest {
 protected:
  LoadedDaemonRecord record(std::string bytes) { return {at("daemon.pid"), std::move(bytes), 7, true}; }
};

TEST_F(StalePidFileTest, RemovesOnlyTheBytesThatWereLoaded) {
  struct Case {
    const char* name;
    std::optional<std::string> on_disk;
    bool removed;
  } cases[] = {
      {"same bytes", std::string("7\n"), true},
      {"line break added", std::string("7\n\n"), false},
      {"same text, other bytes", std::string("+7\n"), false},
      {"vanished", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.on_disk) make_file(at("daemon.pid"), *c.on_disk);
    auto removed = remove_stale_pid_file(record("7\n"));
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(*removed, c.removed);
    EXPECT_EQ(platform::path_exists(at("daemon.pid")), c.on_disk && !c.removed);
    (void)platform::remove_file(at("daemon.pid"));
  }
}

TEST_F(StalePidFileTest, FailuresNameTheFile) {
  ASSERT_TRUE(platform::create_directories(at("daemon.pid")));
  auto unreadable = remove_stale_pid_file(record("7"));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), "failed to verify daemon pid file '" + at("daemon.pid") +
                                              "' before removal: Is a directory (os error 21)");
  ASSERT_TRUE(platform::remove_directory(at("daemon.pid")));

  if (::geteuid() == 0) GTEST_SKIP() << "root may remove files from a read-only directory";
  make_file(at("daemon.pid"), "7");
  ASSERT_EQ(::chmod(dir_->path().c_str(), 0500), 0);
  auto kept = remove_stale_pid_file(record("7"));
  ::chmod(dir_->path().c_str(), 0700);
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().message(),
            "failed to remove stale daemon pid file '" + at("daemon.pid") + "': Permission denied (os error 13)");
}

}  // namespace
}  // namespace zuvek::daemon
