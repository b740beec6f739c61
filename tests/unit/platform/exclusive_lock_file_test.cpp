/*
 * Exercises a lock file that is created with its content, held through a kernel lock and deleted
 * on release. Creation and search are played against each other on one path: while a holder or a
 * finder has the kernel lock, others come away empty-handed.
 */
#include "platform/exclusive_lock_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"

#include "../support/disk_test.h"

namespace zuvek::platform {
namespace {

using ExclusiveLockFileTest = zuvek::testing::DiskTest;

TEST_F(ExclusiveLockFileTest, HolderKeepsTheKernelLockUntilTheFileIsGone) {
  const std::string path = at("state.lock");
  auto created = create_exclusive_lock_file(path, "4312");
  ASSERT_TRUE(created) << created.error().message();
  // The outer result carries errors; the inner one is empty when the name is already taken, which
  // is an ordinary outcome.
  ASSERT_TRUE(*created);
  EXPECT_EQ((*created)->path(), path);
  EXPECT_EQ(content_of(path), "4312");
  EXPECT_EQ(mode_of(path), 0600u);

  // The kernel lock belongs to the holder's open file, so even another open in this process
  // finds it held.
  EXPECT_FALSE(find_unheld_lock_file(path));
  auto second = create_exclusive_lock_file(path, "1");
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_EQ(content_of(path), "4312");

  // Moving hands over the duty to remove the file, and the repeated release further down must do
  // nothing.
  ExclusiveLockFile moved = std::move(**created);
  moved.release();
  EXPECT_FALSE(path_exists(path));
  moved.release();
}

TEST_F(ExclusiveLockFileTest, UnheldFileShowsItsContentAndTimeAndIsRemovedUnderItsLock) {
  const std::string path = at("state.lock");
  make_file(path, std::string(40, '7'));
  const timespec times[2] = {{1700000000, 250000000}, {1700000000, 250000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  auto found = find_unheld_lock_file(path);
  ASSERT_TRUE(found);
  // The file has 40 bytes, but only the first 32 are kept as content.
  EXPECT_EQ(found->content(), std::string(32, '7'));
  EXPECT_EQ(found->modified(), (Instant{1700000000, 250000000}));
  // While the finder has the kernel lock, no other finder gets it.
  EXPECT_FALSE(find_unheld_lock_file(path));
  // Removal consumes the finder, so it is called on an rvalue.
  EXPECT_TRUE(std::move(*found).remove());
  EXPECT_FALSE(path_exists(path));
}

TEST_F(ExclusiveLockFileTest, NothingButARegularFileIsFound) {
  const std::string path = at("state.lock");
  EXPECT_FALSE(find_unheld_lock_file(path));

  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(find_unheld_lock_file(path));  // and never blocks on it
  // Each kind of file is put under the same path, so the previous one has to go first.
  ASSERT_TRUE(remove_file(path));

  ASSERT_TRUE(create_directories(path));
  EXPECT_FALSE(find_unheld_lock_file(path));
  ASSERT_TRUE(remove_directory(path));

  make_file(at("target"), "1");
  ASSERT_EQ(::symlink(at("target").c_str(), path.c_str()), 0);
  // The target is a regular file, so this fails only because the link is not followed.
  EXPECT_FALSE(find_unheld_lock_file(path));
  EXPECT_TRUE(is_symlink(path));
  EXPECT_EQ(content_of(at("target")), "1");
}

TEST_F(ExclusiveLockFileTest, CreationNeverFollowsASymlink) {
  const std::string path = at("state.lock");
  ASSERT_EQ(::symlink(at("target").c_str(), path.c_str()), 0);
  auto created = create_exclusive_lock_file(path, "1");
  ASSERT_TRUE(created);
  // The dangling link itself occupies the name: no error, but no lock either, and its target must
  // not come into being.
  EXPECT_FALSE(*created);
  EXPECT_FALSE(path_exists(at("target")));
}

}  // namespace
}  // namespace zuvek::platform
