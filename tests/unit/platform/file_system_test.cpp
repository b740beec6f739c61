/*
 * Covers the helpers that create, inspect, link, rename, list and remove paths, using real files
 * in a test directory. Two questions run through the cases: whether a call looks at a symlink
 * itself or at what it points to, and whether it replaces a name already in use. Failures are told
 * apart by their system error, since callers react differently to a taken name and a missing one.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "platform/files.h"
#include "platform/link_refusal.h"
#include "platform/path.h"
#include "platform/temporary_directory.h"

#include "../support/disk_test.h"

namespace zuvek::platform {
namespace {

class FileSystemTest : public zuvek::testing::DiskTest {};

TEST_F(FileSystemTest, CreateDirectoriesMakesEveryMissingLevelPrivate) {
  const std::string deep = at("a/b/c");
  ASSERT_TRUE(create_directories(deep));
  // The levels in between must be private too, not just the last one.
  for (const char* level : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(at(level)), 0700u) << level;
  EXPECT_TRUE(create_directories(deep));  // existing is fine
}

TEST_F(FileSystemTest, CreateDirectoriesRefusesAFileInTheWay) {
  make_file(at("file"), "x");
  auto same = create_directories(at("file"));
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error().message(), "File exists (os error 17)");
  // Here the file stands in the middle of the path, which gives a different error from a file at
  // its end.
  auto below = create_directories(at("file/sub"));
  ASSERT_FALSE(below);
  EXPECT_EQ(below.error().message(), "Not a directory (os error 20)");
}

TEST_F(FileSystemTest, KindsAreThoseOfThePathItself) {
  make_file(at("file"), "x");
  ASSERT_TRUE(create_directories(at("dir")));
  ASSERT_EQ(::symlink(at("file").c_str(), at("link").c_str()), 0);
  ASSERT_EQ(::symlink(at("gone").c_str(), at("dangling").c_str()), 0);

  // The flags describe the name itself: a dangling link exists, and a link to a regular file is
  // not regular.
  struct Case {
    const char* name;
    bool exists, link, regular, directory;
  } cases[] = {
      {"file", true, false, true, false},     {"dir", true, false, false, true},
      {"link", true, true, false, false},     {"dangling", true, true, false, false},
      {"missing", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_exists(at(c.name)), c.exists);
    EXPECT_EQ(is_symlink(at(c.name)), c.link);
    EXPECT_EQ(is_regular_file(at(c.name)), c.regular);
    EXPECT_EQ(is_directory(at(c.name)), c.directory);
  }
  // This call, in contrast, follows the link to the file.
  EXPECT_EQ(target_kind(at("link")).value(), FileKind::Regular);
}

TEST_F(FileSystemTest, RenameReplacesAndLinkRefusesAnExistingName) {
  make_file(at("tmp"), "new");
  make_file(at("target"), "old");
  // Renaming replaces the target in one step, so the old content is gone and the source name with
  // it.
  ASSERT_TRUE(rename_path(at("tmp"), at("target")));
  EXPECT_EQ(read_file(at("target")).value(), "new");
  EXPECT_FALSE(path_exists(at("tmp")));

  ASSERT_TRUE(hard_link(at("target"), at("second")));
  EXPECT_EQ(read_file(at("second")).value(), "new");
  // A hard link never replaces, so a second one to the same name fails even though both names
  // already share one file.
  auto again = hard_link(at("target"), at("second"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().os()->kind, "AlreadyExists");

  ASSERT_TRUE(remove_file(at("second")));
  auto gone = remove_file(at("second"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().os()->kind, "NotFound");
}

TEST_F(FileSystemTest, AnUnnamedFileShowsNoNameUntilLinkedAndTheLinkNeverReplaces) {
  auto file = create_unnamed_file(dir_->path());
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_TRUE(write_all(*file, "whole"));
  // The file has content but no directory entry yet, so the listing stays empty.
  EXPECT_TRUE(list_directory(dir_->path()).value().empty());
  make_file(at("taken"), "old");
  // A failed link leaves the open file usable: the same descriptor is linked under a free name
  // afterwards.
  auto taken = link_open_file(*file, at("taken"));
  ASSERT_FALSE(taken);
  EXPECT_TRUE(is_already_exists(taken.error())) << taken.error().message();
  EXPECT_EQ(read_file(at("taken")).value(), "old");
  ASSERT_TRUE(link_open_file(*file, at("named")));
  EXPECT_EQ(read_file(at("named")).value(), "whole");
  EXPECT_EQ(mode_of(at("named")), 0600u);  // whatever the umask (all bits here)
  EXPECT_EQ(list_directory(dir_->path()).value(), (std::vector<std::string>{"named", "taken"}));

  // Without a link it goes with its descriptor.
  { ASSERT_TRUE(write_all(create_unnamed_file(dir_->path()).value(), "gone")); }
  // Still only named and taken: the second unnamed file left nothing behind.
  EXPECT_EQ(list_directory(dir_->path()).value().size(), 2u);
  auto in_file = create_unnamed_file(at("taken"));
  ASSERT_FALSE(in_file);
  // A wrong directory argument is an ordinary error and must not be taken for a refusal of unnamed
  // files.
  EXPECT_FALSE(is_unnamed_file_refused(in_file.error())) << in_file.error().message();
}

TEST_F(FileSystemTest, RenameWithoutReplaceMovesOnlyToAFreeName) {
  make_file(at("tmp"), "new");
  make_file(at("target"), "old");
  auto taken = rename_no_replace(at("tmp"), at("target"));
  ASSERT_FALSE(taken);
  EXPECT_TRUE(is_already_exists(taken.error()));
  EXPECT_EQ(read_file(at("target")).value(), "old");
  // The refused rename left its source in place, so the same file can still move to a free name.
  ASSERT_TRUE(rename_no_replace(at("tmp"), at("free")));
  EXPECT_EQ(read_file(at("free")).value(), "new");
  EXPECT_FALSE(path_exists(at("tmp")));
}

TEST_F(FileSystemTest, FileStatusIsOfThePathItselfWithItsModificationTime) {
  make_file(at("file"), "x");
  // The first entry is the access time, left as it is; the second sets the modification time, down
  // to 5 ns.
  const timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("file").c_str(), times, 0), 0);
  ASSERT_EQ(::symlink(at("file").c_str(), at("link").c_str()), 0);
  const FileStatus file = file_status(at("file")).value();
  EXPECT_EQ(file.kind, FileKind::Regular);
  EXPECT_EQ(file.modified, (Instant{1234567890, 5}));
  // The link is reported as a link, not as the regular file behind it.
  EXPECT_EQ(file_status(at("link")).value().kind, FileKind::Symlink);
  EXPECT_TRUE(is_not_found(file_status(at("missing")).error()));
}

TEST_F(FileSystemTest, CanonicalPathResolvesLinksAndDots) {
  ASSERT_TRUE(create_directories(at("real/sub")));
  ASSERT_EQ(::symlink(at("real").c_str(), at("alias").c_str()), 0);
  // The alias becomes real and sub/../sub shrinks to sub. Comparing with at() works only because
  // the test directory's own path contains no links.
  EXPECT_EQ(canonical_path(at("alias/sub/../sub")).value(), at("real/sub"));
  auto missing = canonical_path(at("alias/nope"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os()->kind, "NotFound");
}

TEST_F(FileSystemTest, ListingIsSortedAndRemoveTreeTakesEverything) {
  make_file(at("b"), "");
  make_file(at("a"), "");
  ASSERT_TRUE(create_directories(at("c/d")));
  make_file(at("c/d/e"), "");
  // The link points back to the test directory, so a removal that followed it would delete a and b
  // as well.
  ASSERT_EQ(::symlink(dir_->path().c_str(), at("c/loop").c_str()), 0);
  EXPECT_EQ(list_directory(dir_->path()).value(), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(remove_tree(at("c")));
  EXPECT_FALSE(path_exists(at("c")));
  EXPECT_TRUE(path_exists(at("a")));  // the loop link was removed, not followed
  // Removing a tree that is already gone counts as success.
  EXPECT_TRUE(remove_tree(at("c")));
}

TEST(TemporaryDirectoryTest, IsPrivateAndGoneWithItsOwner) {
  std::string path;
  {
    auto dir = TemporaryDirectory::create();
    ASSERT_TRUE(dir);
    path = dir->path();
    EXPECT_TRUE(is_directory(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps the set-id and sticky bits too, so none of them may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // Two objects now go out of scope, but only the new owner may remove the directory. The file
    // written next means that removing an empty directory would not be enough.
    TemporaryDirectory moved = std::move(*dir);
    ASSERT_TRUE(write_all(create_file_exclusive(join_path(path, "f")).value(), "x"));
  }
  EXPECT_FALSE(path_exists(path));
}

}  // namespace
}  // namespace zuvek::platform
