/*
 * Checks the state lock, a file named after the lock that contains its holder's process id, using
 * real processes, files and clocks. Holders are either this process or forked children that keep
 * the lock until killed, and abandoned locks are staged with chosen content and modification
 * times. Elapsed time then tells a takeover at once from a wait that runs into the timeout. The
 * rule for judging a holder gone is also tested directly through lock_holder_is_gone, with no
 * waiting.
 */
#include "store/state_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "store_fixture.h"
#include "../support/lock_holder.h"

namespace zuvek::store {
namespace {

using StateLockTest = testing::StoreTest;
using Clock = std::chrono::steady_clock;

// Far below the 2 seconds of waiting for a lock that stays held, far above a taking at once.
constexpr auto kAtOnce = std::chrono::milliseconds(1500);

// A child that holds the lock until it is killed; -1 when it could not take it.
pid_t hold_in_child(const std::string& dir, std::string_view name) {
  return zuvek::testing::hold_in_child([&] { return acquire_state_lock(dir, name); });
}

// SIGKILL lets no destructor run, so a holder's lock file stays behind. The wait matters as much
// as the kill: until it is reaped, the child is a zombie whose process id still exists.
void kill_child(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// Kills and reaps a child holder when the test leaves its scope, failed assertions included.
struct KilledAtEnd {
  pid_t child;
  ~KilledAtEnd() {
    // The guard also keeps kill away from 0 and -1, which would signal this process's whole group
    // or every process it may signal.
    if (child > 0) kill_child(child);
  }
};

// The id of a process that has ended and been reaped.
std::string dead_pid() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and the stdio buffers copied from the parent, so the child
  // cannot print test output a second time.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::to_string(child);
}

void set_modified(const std::string& path, std::int64_t seconds_from_now) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += seconds_from_now;
  const timespec times[2] = {now, now};
  // Not following links means that a link at path would get the new time itself, leaving its
  // target alone.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Going through total nanoseconds carries between the two fields: {10 s, 900000000 ns} shifted by
// 1500 ms is 12400000000 ns, hence {12, 400000000}. The remainder stays non-negative only while
// the total does, which holds for times near now.
platform::Instant shifted(platform::Instant t, std::int64_t ms) {
  const std::int64_t ns = t.seconds * 1'000'000'000 + t.nanoseconds + ms * 1'000'000;
  return {ns / 1'000'000'000, ns % 1'000'000'000};
}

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
    // After the move two StateLock objects exist, and both are destroyed at the end of the block.
    // Only one may release, and the move itself must not, which the next line checks.
    StateLock moved = std::move(*lock);
    EXPECT_TRUE(platform::path_exists(at("seen_nonces.lock")));
  }
  EXPECT_FALSE(platform::path_exists(at("seen_nonces.lock")));
  // A lock taken again after the release works at once.
  EXPECT_TRUE(acquire_state_lock(dir_->path(), "seen_nonces"));
}

TEST_F(StateLockTest, LockOfAHolderThatIsGoneIsTakenAtOnce) {
  // OwnPid names a process that is certainly running, so the id cannot show that the holder is
  // gone; the file's time must, at 3 seconds old or an hour ahead.
  enum class Content { KilledHolder, DeadPid, OwnPid, Empty, NotAPid };
  const struct {
    const char* left;
    Content content;
    std::int64_t modified_from_now;
  } cases[] = {
      {"by a holder killed while holding it", Content::KilledHolder, 0},
      {"with the id of an ended process, just written", Content::DeadPid, 0},
      {"with the id of an ended process, long ago", Content::DeadPid, -3600},
      // The id is a live process's, but one that took it after the holder had died.
      {"with a live id, seconds ago", Content::OwnPid, -3},
      {"with a live id, in the future", Content::OwnPid, 3600},
      {"empty, seconds ago", Content::Empty, -3},
      {"with no process id, in the future", Content::NotAPid, 5},
  };
  const std::string path = at("known_peers.lock");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    // This case takes the lock for real, so the file is exactly what a holder writes. Its
    // modified_from_now is not applied: the file is fresh, and the takeover rests on the ended
    // process.
    if (c.content == Content::KilledHolder) {
      const pid_t holder = hold_in_child(dir_->path(), "known_peers");
      ASSERT_GT(holder, 0);
      kill_child(holder);
      ASSERT_EQ(content_of(path), std::to_string(holder));
    } else {
      const std::string content = c.content == Content::DeadPid ? dead_pid()
                                  : c.content == Content::OwnPid ? std::to_string(::getpid())
                                  : c.content == Content::NotAPid ? "12x"
                                                                  : "";
      make_file(path, content);
      // This has to follow make_file, since writing the content sets the modification time to the
      // present.
      set_modified(path, c.modified_from_now);
    }
    const auto start = Clock::now();
    auto lock = acquire_state_lock(dir_->path(), "known_peers");
    const auto waited = Clock::now() - start;
    EXPECT_LT(waited, kAtOnce);
    if (!lock) {
      ADD_FAILURE() << lock.error().message();
      // Clears the leftover so that the next case starts from a free path, and continue skips the
      // dereference of a lock that was not obtained.
      ASSERT_TRUE(platform::remove_file(path));
      continue;
    }
    EXPECT_EQ(content_of(path), std::to_string(::getpid()));
    release_state_lock(std::move(*lock));
    EXPECT_FALSE(platform::path_exists(path));
  }
}

TEST_F(StateLockTest, LockHeldOrNotARegularFileTimesOutAfterAboutTwoSecondsAndStays) {
  const std::string path = at("known_peers.lock");
  const std::string gone = at("gone.lock");
  // Each case makes what stands at the lock path: a live holder's process, or 0.
  const struct {
    const char* what;
    std::function<pid_t()> make;
    std::function<void()> check;
  } cases[] = {
      {"a live holder", [&] { return hold_in_child(dir_->path(), "known_peers"); },
       [&] { EXPECT_TRUE(platform::is_regular_file(path)); }},
      // Its kernel lock, not the file's age, shows that it holds on.
      {"a live holder whose file is old",
       [&] {
         const pid_t holder = hold_in_child(dir_->path(), "known_peers");
         set_modified(path, -3600);
         return holder;
       },
       [&] { EXPECT_TRUE(platform::is_regular_file(path)); }},
      {"a FIFO (never blocks the open)", [&] { return ::mkfifo(path.c_str(), 0600); },
       [&] { EXPECT_EQ(platform::file_kind(path).value(), platform::FileKind::Other); }},
      {"a symlink to a file of an ended process",
       [&] {
         make_file(gone, dead_pid());
         set_modified(gone, -3600);
         return ::symlink(gone.c_str(), path.c_str());
       },
       [&] {
         // Followed, the link would lead to an hour-old file with a dead id, which could be taken
         // over at once. The timeout and the survival of both link and target show that it was not
         // followed.
         EXPECT_TRUE(platform::is_symlink(path));
         EXPECT_TRUE(platform::is_regular_file(gone));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Destroyed at the end of each round, so a child holder is still alive during the wait, the
    // check and the removals after it.
    const KilledAtEnd holder{c.make()};
    // -1 means failure for all the makers alike: hold_in_child, mkfifo and symlink. The last two
    // give 0 on success, which KilledAtEnd ignores.
    ASSERT_GE(holder.child, 0);
    const auto start = Clock::now();
    auto lock = acquire_state_lock(dir_->path(), "known_peers");
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().message(), "timed out acquiring state file lock '" + path + "'");
    EXPECT_GE(waited, std::chrono::milliseconds(2000));
    // The upper bound is loose so that a slow machine does not fail the test; it only rules out
    // waiting without end.
    EXPECT_LT(waited, std::chrono::seconds(30));
    c.check();
    (void)platform::remove_file(path);
    (void)platform::remove_file(gone);
  }
}

// Content, modification time and current time are all passed in, so both sides of the time window
// can be tried at once. With a live id, 1.5 seconds off in either direction still counts as held,
// and 2.5 seconds off counts as gone.
TEST_F(StateLockTest, LockHolderIsGoneOnlyWithADeadIdOrAFileOutOfItsTime) {
  const std::string own = std::to_string(::getpid());
  // The variants of this id with a newline, zero, plus sign or space would name an ended process
  // if parsed leniently and give true at 0 ms. Expecting false pins the strict reading. Likewise
  // 4294967296 is one more than 32 bits can hold, so it is no id at all.
  const std::string dead = dead_pid();
  const struct {
    std::string content;
    std::int64_t modified_from_now_ms;
    bool gone;
  } cases[] = {
      {own, 0, false},
      {own, -1500, false},
      {own, 1500, false},
      {own, -2500, true},
      {own, 2500, true},
      {dead, 0, true},
      {"4294967295", 0, true},  // above every process id the system hands out
      // Not the complete id a holder writes: judged by the time alone.
      {"", 0, false},
      {"", -2500, true},
      {dead + "\n", 0, false},
      {"0" + dead, 0, false},
      {"+" + dead, 0, false},
      {" " + dead, 0, false},
      {"0", 0, false},
      {"4294967296", 0, false},
  };
  // One reading serves every row, so each offset is exact however long the loop takes.
  const platform::Instant now = platform::system_now();
  for (const auto& c : cases) {
    EXPECT_EQ(lock_holder_is_gone(c.content, shifted(now, c.modified_from_now_ms), now), c.gone)
        << "'" << c.content << "' " << c.modified_from_now_ms << " ms";
  }
}

TEST_F(StateLockTest, LiveHoldersExcludeEachOther) {
  // Each child adds one to a counter file many times, reading and rewriting it under the lock;
  // an update lost to an overlap shows in the total.
  constexpr int kChildren = 4;
  constexpr int kRounds = 10;
  const std::string counter = at("counter");
  make_file(counter, "0");
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      for (int round = 0; round < kRounds; ++round) {
        // The lock lives to the end of the round, and file, declared later, is closed before it is
        // released. Reading, sleeping and rewriting therefore all happen under the lock.
        auto lock = acquire_state_lock(dir_->path(), "seen_nonces");
        if (!lock) ::_exit(2);
        const int value = std::stoi(content_of(counter));
        // Widens the gap between read and rewrite, so that overlapping holders would very likely
        // lose an update.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Truncation leaves the counter empty for a moment. A child reading it then without the
        // lock would make std::stoi throw.
        auto file = platform::open_file_truncated(counter, 0600);
        if (!file || !platform::write_all(*file, std::to_string(value + 1))) ::_exit(3);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The raw wait status is printed: 512 stands for exit code 2, no lock, and 768 for exit code
    // 3, a failed write.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Four children with ten rounds each must give exactly 40; every lost update lowers the total.
  EXPECT_EQ(content_of(counter), std::to_string(kChildren * kRounds));
  EXPECT_FALSE(platform::path_exists(at("seen_nonces.lock")));
}

TEST_F(StateLockTest, WaitingAcquirerGetsTheLockSoonAfterTheRelease) {
  auto holder = acquire_state_lock(dir_->path(), "known_peers");
  ASSERT_TRUE(holder);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release_state_lock(std::move(*holder));
  });
  const auto start = Clock::now();
  auto second = acquire_state_lock(dir_->path(), "known_peers");
  const auto waited = Clock::now() - start;
  // The join comes before any assertion that can return, because destroying a joinable thread
  // terminates the program. It also ends the other thread's use of holder.
  releaser.join();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  // Well under the 2 second timeout, so the waiter must notice the release while waiting and not
  // only at its deadline.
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
    // With no room at all the lock file can still be created, but its first byte cannot be
    // written, so there is a file to clean up. The block ends before the assertions so that the
    // limit is lifted for them and for the second acquisition.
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
