#include "store/state_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "store_fixture.h"

namespace zuvek::store {
namespace {

using StateLockTest = testing::StoreTest;

TEST_F(StateLockTest, AcquireCreatesDirectoryAndPidFileReleaseRemovesIt) {
  const std::string dir = at("config/.zuvek");
  auto lock = acquire_state_lock(dir, "known_peers");
  ASSERT_TRUE(lock) << lock.error().message();
  const std::string path = at("config/.zuvek/known_peers.lock");
  EXPECT_EQ(lock->path(), path);
  EXPECT_EQ(content_of(path), std::to_string(::getpid()));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(dir), 0700u);
  release_state_lock(std::move(*lock));
  EXPECT_FALSE(platform::path_exists(path));
}

TEST_F(StateLockTest, OwnerGoingAwayReleasesOnce) {
  {
    auto lock = acquire_state_lock(dir_->path(), "seen_nonces");
    ASSERT_TRUE(lock);
    StateLock moved = std::move(*lock);
    EXPECT_TRUE(platform::path_exists(at("seen_nonces.lock")));
  }
  EXPECT_FALSE(platform::path_exists(at("seen_nonces.lock")));
  // A lock taken again after the release works at once.
  EXPECT_TRUE(acquire_state_lock(dir_->path(), "seen_nonces"));
}

TEST_F(StateLockTest, StaleLockTimesOutAfterAboutTwoSecondsAndStays) {
  make_file(at("known_peers.lock"), "999999");
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_state_lock(dir_->path(), "known_peers");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().message(), "timed out acquiring state file lock '" + at("known_peers.lock") + "'");
  EXPECT_GE(waited, std::chrono::milliseconds(2000));
  EXPECT_LT(waited, std::chrono::milliseconds(6000));
  EXPECT_EQ(content_of(at("known_peers.lock")), "999999");
}

TEST_F(StateLockTest, WaitingAcquirerGetsTheLockSoonAfterTheRelease) {
  auto holder = acquire_state_lock(dir_->path(), "known_peers");
  ASSERT_TRUE(holder);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release_state_lock(std::move(*holder));
  });
  const auto start = std::chrono::steady_clock::now();
  auto second = acquire_state_lock(dir_->path(), "known_peers");
  const auto waited = std::chrono::steady_clock::now() - start;
  releaser.join();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(StateLockTest, DirectoryNamingAFileFailsAtOnce) {
  make_file(at("plain"), "x");
  auto lock = acquire_state_lock(at("plain"), "known_peers");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().message(), "failed to create state directory '" + at("plain") + "': File exists (os error 17)");
}

TEST_F(StateLockTest, LockWhoseContentCannotBeWrittenIsRemovedAgain) {
  std::optional<Result<StateLock>> lock;
  {
    testing::NoRoomToWrite full;
    lock.emplace(acquire_state_lock(dir_->path(), "known_peers"));
  }
  ASSERT_FALSE(*lock);
  EXPECT_EQ(lock->error().message(),
            "failed to acquire lock '" + at("known_peers.lock") + "': File too large (os error 27)");
  EXPECT_FALSE(platform::path_exists(at("known_peers.lock")));
  // So the next run is not blocked by it.
  EXPECT_TRUE(acquire_state_lock(dir_->path(), "known_peers"));
}

}  // namespace
}  // namespace zuvek::store
