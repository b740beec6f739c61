/*
 * Exercises the ways of putting a file on disk: creating a new one, writing into an existing one,
 * and replacing one by a temporary file and a rename. Besides the content, the tests look at
 * modes, owners and the names left in the directory, since a stray temporary file shows only
 * there. Failures are provoked with links, pipes, directories, a full disk and a second user, and
 * each must leave the old content whole.
 */
#include "store/file_writes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "store_fixture.h"

namespace zuvek::store {
namespace {

using FileWritesTest = testing::StoreTest;

TEST_F(FileWritesTest, NewFileIsPrivateAndNeverReplacesAnything) {
  ASSERT_TRUE(write_new_file_synced(at("mail-1.json"), "first"));
  EXPECT_EQ(content_of(at("mail-1.json")), "first");
  EXPECT_EQ(mode_of(at("mail-1.json")), 0600u);

  auto again = write_new_file_synced(at("mail-1.json"), "second");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().os()->kind, "AlreadyExists");
  EXPECT_EQ(content_of(at("mail-1.json")), "first");

  // A dangling link still counts as an existing name. Were it followed, the write would create
  // "elsewhere".
  ASSERT_EQ(::symlink(at("elsewhere").c_str(), at("dangling").c_str()), 0);
  auto through_link = write_new_file_synced(at("dangling"), "x");
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().os()->kind, "AlreadyExists");
  EXPECT_FALSE(platform::path_exists(at("elsewhere")));
}

TEST_F(FileWritesTest, DurableWriteCreatesDirectoriesAndLeavesExactlyTheNewBytes) {
  const std::string path = at("home/.zuvek/account.key");
  ASSERT_TRUE(write_file_durably(path, "a longer first key text"));
  // The second text is shorter on purpose: without cutting the old one off, the file would read
  // "shortger first key text".
  ASSERT_TRUE(write_file_durably(path, "short"));
  EXPECT_EQ(content_of(path), "short");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(at("home")), 0700u);
  EXPECT_EQ(mode_of(at("home/.zuvek")), 0700u);
}

TEST_F(FileWritesTest, DurableWriteGoesThroughALinkButOnlyIntoARegularFile) {
  make_file(at("real_label"), "old\n");
  ASSERT_EQ(::symlink(at("real_label").c_str(), at("host_label").c_str()), 0);
  ASSERT_TRUE(write_file_durably(at("host_label"), "new\n"));
  EXPECT_EQ(content_of(at("real_label")), "new\n");

  // A pipe and a device exist and can be opened, but can't hold a file durably, so both are
  // refused with EINVAL.
  ASSERT_EQ(::mkfifo(at("host_salt").c_str(), 0600), 0);
  for (const std::string& path : {at("host_salt"), std::string("/dev/null")}) {
    auto written = write_file_durably(path, "salt\n");
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(written.error().message(), "Invalid argument (os error 22)");
  }
}

TEST_F(FileWritesTest, ReplaceCreatesOrReplacesWholeAndLeavesNoTemporaryFile) {
  const std::string target = at("state/known_peers.json");
  ASSERT_TRUE(replace_file_atomically(target, "{\"a\":1,\"long\":true}"));
  EXPECT_EQ(content_of(target), "{\"a\":1,\"long\":true}");
  ASSERT_TRUE(replace_file_atomically(target, "{}"));
  EXPECT_EQ(content_of(target), "{}");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(mode_of(at("state")), 0700u);
  // The temporary file must be gone after both replacements, the creating one and the overwriting
  // one.
  EXPECT_EQ(names_in(at("state")), std::vector<std::string>{"known_peers.json"});
}

TEST_F(FileWritesTest, TemporaryNamesCarryTheTargetNameProcessIdAndRandomHex) {
  const std::string pid = std::to_string(::getpid());
  // The stem is the target's last component, or "state.json" when that is not valid UTF-8 (the
  // 0xFF byte) or when there is none, as for "/".
  struct Case {
    std::string target;
    std::string stem;
  } cases[] = {
      {at("known_peers.json"), "known_peers.json"},
      {at("caf\xFF.json"), "state.json"},
      {"/", "state.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto temp = temporary_file_path("/d", c.target);
    ASSERT_TRUE(temp);
    // Dots in the stem are escaped so that they match only dots. The first row expects
    // /d/.known_peers.json.tmp.<pid>.<8 hex digits>.
    EXPECT_TRUE(std::regex_match(*temp, std::regex("/d/\\." + std::regex_replace(c.stem, std::regex("\\."), "\\.") +
                                                   "\\.tmp\\." + pid + "\\.[0-9a-f]{8}")))
        << *temp;
  }
  // Same process and same target, so only the random part can tell the two names apart.
  EXPECT_NE(temporary_file_path("/d", "x").value(), temporary_file_path("/d", "x").value());
  // A bare file name has no directory part and gives "", while "/" falls back to ".zuvek".
  EXPECT_EQ(replacement_dir("seen_nonces.json"), "");
  EXPECT_EQ(replacement_dir("/"), ".zuvek");
}

TEST_F(FileWritesTest, FailedRenameRemovesTheTemporaryFileAndKeepsTheTarget) {
  // A directory stands at the target's path, so the temporary file can be written but the rename
  // onto the directory fails.
  ASSERT_TRUE(platform::create_directories(at("target.json")));
  make_file(at("target.json/inside"), "kept");
  auto replaced = replace_file_atomically(at("target.json"), "new");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message(),
            "failed to atomically replace '" + at("target.json") + "': Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir_->path()), std::vector<std::string>{"target.json"});
  EXPECT_EQ(content_of(at("target.json/inside")), "kept");
}

TEST_F(FileWritesTest, FailedTemporaryWriteKeepsTheTargetAndRemovesThePartialFile) {
  make_file(at("seen_nonces.json"), "old");
  // The optional lets the result be produced while NoRoomToWrite is in force and examined after
  // the block has ended it.
  std::optional<Result<void>> replaced;
  {
    testing::NoRoomToWrite full;
    replaced.emplace(replace_file_atomically(at("seen_nonces.json"), "new content"));
  }
  ASSERT_FALSE(*replaced);
  EXPECT_TRUE(std::regex_match(replaced->error().message(),
                               std::regex("failed to write temporary state file '.*/\\.seen_nonces\\.json\\.tmp\\.[0-9]+"
                                          "\\.[0-9a-f]{8}': File too large \\(os error 27\\)")))
      << replaced->error().message();
  EXPECT_EQ(content_of(at("seen_nonces.json")), "old");
  EXPECT_EQ(names_in(dir_->path()), std::vector<std::string>{"seen_nonces.json"});
}

TEST_F(FileWritesTest, DirectoryThatIsAFileFailsEachWriteWithItsOwnText) {
  make_file(at("plain"), "x");
  auto replaced = replace_file_atomically(at("plain/state.json"), "{}");
  ASSERT_FALSE(replaced);
  // The parent of the target is itself a plain file here; below, the parent lies under that file,
  // which gives ENOTDIR and a message without a prefix.
  EXPECT_EQ(replaced.error().message(), "failed to create directory '" + at("plain") + "': File exists (os error 17)");
  auto durable = write_file_durably(at("plain/sub/host_label"), "lab\n");
  ASSERT_FALSE(durable);
  EXPECT_EQ(durable.error().message(), "Not a directory (os error 20)");
  EXPECT_EQ(content_of(at("plain")), "x");
}

}  // namespace
}  // namespace zuvek::store

namespace zuvek::store {
namespace {

TEST_F(FileWritesTest, DurableReplacementKeepsTheOwnerOrIsRefused) {
  // Only the superuser can chown the file to a foreign owner or switch the child to another user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give files away";
  const std::string path = at("identity.json");
  make_file(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 12345, 12346), 0);
  ASSERT_TRUE(replace_file_durably(path, "new"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // A replacement is a new file and would belong to root; the old owner and group have to be
  // carried over.
  EXPECT_EQ(std::pair(info.st_uid, info.st_gid), std::pair(uid_t{12345}, gid_t{12346}));
  EXPECT_EQ(mode_of(path), 0600u);

  // A user who may write the file but not give a file away keeps the old one.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  // Opens the directory to everyone so that the child can create files in it and fails on the
  // change of owner, not on directory access.
  ASSERT_EQ(::chmod(dir_->path().c_str(), 0777), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. Exit code 2
    // sets a failed switch apart from a wrong result, which is 1.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    auto replaced = replace_file_durably(path, "other");
    ::_exit(!replaced && replaced.error().message() == "Operation not permitted (os error 1)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(content_of(path), "new");
  EXPECT_EQ(names_in(dir_->path()), std::vector<std::string>{"identity.json"});
}

TEST_F(FileWritesTest, DurableReplacementNeverTruncatesTheOnlyCopy) {
  const std::string path = at("home/account.key");
  ASSERT_TRUE(replace_file_durably(path, "first key"));
  EXPECT_EQ(mode_of(at("home")), 0700u);
  EXPECT_EQ(mode_of(path), 0600u);

  std::optional<Result<void>> replaced;
  {
    testing::NoRoomToWrite full;
    replaced.emplace(replace_file_durably(path, "second key"));
  }
  ASSERT_FALSE(*replaced);
  // The bare system error, without the path prefix that replace_file_atomically puts in front.
  EXPECT_EQ(replaced->error().message(), "File too large (os error 27)");
  EXPECT_EQ(content_of(path), "first key");
  EXPECT_EQ(names_in(at("home")), std::vector<std::string>{"account.key"});

  ASSERT_TRUE(platform::create_directories(at("home/dir.key")));
  auto onto_dir = replace_file_durably(at("home/dir.key"), "x");
  ASSERT_FALSE(onto_dir);
  EXPECT_EQ(onto_dir.error().os()->kind, "IsADirectory");
}

}  // namespace
}  // namespace zuvek::store

namespace zuvek::store {
namespace {

TEST_F(FileWritesTest, DurableReplacementLeavesADeviceOrPipeInPlace) {
  const std::string pipe = at("identity.json");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A rename would succeed and turn the pipe into a regular file, so the kind of the target has to
  // be checked beforehand.
  auto replaced = replace_file_durably(pipe, "{}");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message(), "Invalid argument (os error 22)");
  EXPECT_EQ(platform::file_kind(pipe).value(), platform::FileKind::Other);
  EXPECT_EQ(names_in(dir_->path()), std::vector<std::string>{"identity.json"});
}

}  // namespace
}  // namespace zuvek::store
