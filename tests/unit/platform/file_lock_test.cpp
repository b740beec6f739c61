/*
 * Tests a lock on a file that stays on disk, where only the kernel lock decides who holds it.
 * Contention comes from a second open in this process or from a forked child, and the lock must
 * come free both on release and on the holder's death.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/file_system.h"

#include "../support/disk_test.h"
#include "../support/lock_holder.h"

namespace zuvek::platform {
namespace {

class FileLockTest : public zuvek::testing::DiskTest {
 protected:
  // An empty result means the lock was still held when wait_ms ran out; an error fails the test by
  // itself.
  std::optional<FileLock> take(std::uint64_t wait_ms, LockFileCreation creation = LockFileCreation::Create) {
    auto lock = acquire_file_lock(at("held.lock"), creation, wait_ms);
    EXPECT_TRUE(lock) << lock.error().message();
    return lock ? std::move(*lock) : std::nullopt;
  }
};

// A child that holds the lock until it is killed.
pid_t hold_in_child(const std::string& path) {
  // The wait is 0, so the child holds the lock at once or reports that it could not.
  return zuvek::testing::hold_in_child([&]() -> std::optional<FileLock> {
    auto lock = acquire_file_lock(path, LockFileCreation::Create, 0);
    return lock ? std::move(*lock) : std::nullopt;
  });
}

TEST_F(FileLockTest, SecondHolderWaitsUntilTheDeadlineAndGetsItAfterRelease) {
  auto first = take(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(mode_of(at("held.lock")), 0600u);

  const Instant start = monotonic_now();
  // Both holders live in this process, so a lock owned by the process, rather than by the open
  // file, would be granted here.
  EXPECT_FALSE(take(60));
  const std::uint64_t waited = ms_between(start, monotonic_now());
  EXPECT_GE(waited, 60u);
  EXPECT_LT(waited, 1000u);

  first.reset();
  // The lock taken here is a temporary that ends with the statement, which lets the later take
  // succeed without waiting.
  EXPECT_TRUE(take(0));
  // The file stays behind and blocks nobody.
  EXPECT_TRUE(path_exists(at("held.lock")));
  EXPECT_TRUE(take(0));
}

TEST_F(FileLockTest, LockDiesWithItsHoldingProcess) {
  const pid_t child = hold_in_child(at("held.lock"));
  ASSERT_GT(child, 0);
  EXPECT_FALSE(take(20));
  ::kill(child, SIGKILL);
  int status = 0;
  // Once the child is reaped the kernel has closed its descriptors, so a wait of 0 is enough
  // afterwards.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(take(0));
}

TEST_F(FileLockTest, WaitingHolderGetsItWhenTheFirstDiesMidWait) {
  const pid_t child = hold_in_child(at("held.lock"));
  ASSERT_GT(child, 0);
  // The kill must come from another process, because this one is blocked inside take.
  const pid_t killer = ::fork();
  if (killer == 0) {
    ::usleep(50 * 1000);
    ::kill(child, SIGKILL);
    ::_exit(0);
  }
  // The holder dies after about 50 ms, well within the 2000 ms allowed.
  EXPECT_TRUE(take(2000));
  int status = 0;
  ::waitpid(killer, &status, 0);
  ::waitpid(child, &status, 0);
}

TEST_F(FileLockTest, MissingFileIsNotCreatedWhenAskedNotTo) {
  auto lock = acquire_file_lock(at("held.lock"), LockFileCreation::Existing, 0);
  ASSERT_FALSE(lock);
  EXPECT_TRUE(is_not_found(lock.error()));
  EXPECT_FALSE(path_exists(at("held.lock")));

  // Create makes the file but not a directory missing above it.
  auto in_missing_dir = acquire_file_lock(at("absent/held.lock"), LockFileCreation::Create, 0);
  ASSERT_FALSE(in_missing_dir);
  EXPECT_TRUE(is_not_found(in_missing_dir.error()));
  EXPECT_FALSE(path_exists(at("absent")));

  make_file(at("held.lock"), "");
  EXPECT_TRUE(take(0, LockFileCreation::Existing));
}

TEST_F(FileLockTest, OnlyARegularFileServesAsLock) {
  ASSERT_EQ(::mkfifo(at("held.lock").c_str(), 0600), 0);
  auto fifo = acquire_file_lock(at("held.lock"), LockFileCreation::Create, 0);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message(), "Invalid argument (os error 22)");

  ASSERT_EQ(::symlink(at("target").c_str(), at("link.lock").c_str()), 0);
  auto link = acquire_file_lock(at("link.lock"), LockFileCreation::Create, 0);
  ASSERT_FALSE(link);
  // Following the dangling link with Create would have made this file.
  EXPECT_FALSE(path_exists(at("target")));
}

}  // namespace
}  // namespace zuvek::platform
