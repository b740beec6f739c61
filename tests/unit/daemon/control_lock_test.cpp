/*
 * Takes the daemon control lock on a temporary directory and checks exclusion, release, timeout
 * and the error texts.
 */
#include "daemon/control_lock.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/file_system.h"

#include "../support/disk_test.h"

namespace zuvek::daemon {
namespace {

class ControlLockTest : public zuvek::testing::DiskTest {};

TEST_F(ControlLockTest, HeldUntilDroppedAndFileStaysEmpty) {
  const std::string path = at("daemon-x.lock");
  {
    // The hold ends when this object leaves the block, which is what lets the later attempt
    // succeed.
    auto held = acquire_daemon_control_lock(path);
    ASSERT_TRUE(held) << held.error().message();
    // The hold is per open file: a second acquisition in the same process waits and times out.
    const platform::Instant before = platform::monotonic_now();
    auto second = acquire_daemon_control_lock(path, 60);
    ASSERT_FALSE(second);
    // Only the lower bound is checked, since a busy machine may take longer than 60 ms.
    EXPECT_GE(platform::ms_between(before, platform::monotonic_now()), 60u);
    EXPECT_EQ(second.error().message(), "timed out acquiring daemon control lock '" + path + "' after 60ms");
  }
  // A zero timeout leaves no time to wait, so success means the lock was already free.
  auto again = acquire_daemon_control_lock(path, 0);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(content_of(path), "");
}

TEST_F(ControlLockTest, MissingDirectoryIsNotCreated) {
  const std::string path = at("absent/daemon.lock");
  auto lock = acquire_daemon_control_lock(path, 0);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().message(),
            "failed to open daemon control lock '" + path + "': No such file or directory (os error 2)");
  // The failed open must not leave the parent directory behind.
  EXPECT_FALSE(platform::path_exists(at("absent")));
}

}  // namespace
}  // namespace zuvek::daemon
