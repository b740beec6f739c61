#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/temporary_directory.h"

namespace zuvek::platform {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = TemporaryDirectory::create("files-test-");
    ASSERT_TRUE(dir) << dir.error().message();
    dir_.emplace(std::move(*dir));
    old_umask_ = ::umask(0777);  // a umask that cuts every bit: modes must still come out exact
  }
  void TearDown() override { ::umask(old_umask_); }

  std::string at(std::string_view name) const { return join_path(dir_->path(), name); }

  static std::uint32_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  std::optional<TemporaryDirectory> dir_;
  mode_t old_umask_ = 0;
};

TEST_F(FilesTest, ExclusiveCreationWritesPrivateFileAndRefusesWhatExists) {
  const std::string path = at("new.json");
  {
    auto file = create_file_exclusive(path);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(write_all(*file, "hello"));
    ASSERT_TRUE(sync_file(*file));
  }
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(read_file(path).value(), "hello");

  auto again = create_file_exclusive(path);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "File exists (os error 17)");
  EXPECT_EQ(read_file(path).value(), "hello");
}

TEST_F(FilesTest, ExclusiveCreationNeverFollowsADanglingLink) {
  const std::string link = at("link");
  const std::string target = at("target");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  auto file = create_file_exclusive(link);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().os()->kind, "AlreadyExists");
  EXPECT_FALSE(path_exists(target));
}

TEST_F(FilesTest, TruncatedOpenRewritesAndTightensTheMode) {
  const std::string path = at("account.key");
  {
    auto file = open_file_truncated(path, 0644);
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_all(*file, "a much longer first content"));
  }
  ASSERT_EQ(mode_of(path), 0644u);
  {
    auto file = open_file_truncated(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_all(*file, "short"));
  }
  EXPECT_EQ(read_file(path).value(), "short");
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST_F(FilesTest, ReadRefusesWhatIsNotARegularFile) {
  const std::string fifo = at("mail-1.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(fifo.c_str(), 0600), 0);
  const std::string link = at("link.json");
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
  const std::string file = at("plain");
  ASSERT_TRUE(write_all(create_file_exclusive(file).value(), "x"));
  const std::string file_link = at("plain-link");
  ASSERT_EQ(::symlink(file.c_str(), file_link.c_str()), 0);

  struct Case {
    std::string path;
    Symlinks symlinks;
    const char* message;
  } cases[] = {
      {fifo, Symlinks::Follow, "Invalid argument (os error 22)"},  // must not hang
      {dir_->path(), Symlinks::Follow, "Is a directory (os error 21)"},
      {at("missing"), Symlinks::Follow, "No such file or directory (os error 2)"},
      {file_link, Symlinks::Refuse, "Too many levels of symbolic links (os error 40)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = read_file(c.path, c.symlinks);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), c.message);
  }
  EXPECT_EQ(read_file(file_link).value(), "x");
}

TEST_F(FilesTest, SecretReadHoldsLargeFilesWhole) {
  const std::string path = at("big");
  std::string content(100000, 'k');
  content[99999] = 'z';
  ASSERT_TRUE(write_all(create_file_exclusive(path).value(), content));
  auto read = read_file_secret(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->view(), content);
  EXPECT_EQ(read_file(at("big")).value(), content);
}

TEST_F(FilesTest, SyncDirectoryNeedsADirectory) {
  EXPECT_TRUE(sync_directory(dir_->path()));
  auto missing = sync_directory(at("nope"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os()->kind, "NotFound");
}

}  // namespace
}  // namespace zuvek::platform
