/*
 * Covers the temporary files of mail writes: the exact form of their names, which carries the
 * writer's pid, and the sweep that removes leftovers. A leftover goes only if it is a regular
 * file, its name parses, it is old enough and its writer is no longer running. Names made by this
 * very process need more than the pid, because an earlier process may have had the same one; the
 * process therefore remembers the names it made until they are forgotten.
 */
#include "store/mail_temporary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <limits>

#include <fmt/core.h>

#include "store_fixture.h"

namespace zuvek::store {
namespace {

using MailTemporaryTest = testing::StoreTest;

// The pid of a process that has ended and been reaped.
std::uint32_t ended_pid() {
  // The child leaves through _exit so that it neither runs the test program's exit handlers nor
  // flushes copied output buffers. Without the waitpid it would stay a zombie, and its pid would
  // still count as existing.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<std::uint32_t>(child);
}

std::string temporary(std::uint64_t pid, std::string_view hex = "0123abcd") {
  return fmt::format(".mail-id42.tmp.{}.{}", pid, hex);
}

// The name must match to the last character, since a loose match would let the sweep delete
// foreign files. Leading zeros, a plus sign, uppercase hex, seven or nine hex digits, pid 0 and
// anything after the hex part all yield no writer. The largest values that fit, 2^64-1 for the id
// and 2^32-1 for the pid, are still accepted.
TEST(MailTemporaryName, OnlyTheExactFormNamesAWriter) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> writer;
  } cases[] = {
      {".mail-id42.tmp.1234.0123abcd", 1234},
      {".mail-id0.tmp.7.ffffffff", 7},
      {".mail-id18446744073709551615.tmp.4294967295.00000000", 4294967295u},
      {".mail-id18446744073709551616.tmp.7.00000000", std::nullopt},  // beyond 64 bits
      {".mail-id42.tmp.4294967296.0123abcd", std::nullopt},           // beyond any pid
      {".mail-id42.tmp.0.0123abcd", std::nullopt},
      {".mail-id042.tmp.1234.0123abcd", std::nullopt},
      {".mail-id42.tmp.01234.0123abcd", std::nullopt},
      {".mail-id42.tmp.1234.0123ABCD", std::nullopt},
      {".mail-id42.tmp.1234.0123abc", std::nullopt},
      {".mail-id42.tmp.1234.0123abcde", std::nullopt},
      {".mail-id42.tmp.1234.0123abcd.json", std::nullopt},
      {".mail-id.tmp.1234.0123abcd", std::nullopt},
      {".mail-id42.tmp..0123abcd", std::nullopt},
      {"mail-id42.tmp.1234.0123abcd", std::nullopt},
      {".mail-id+42.tmp.1234.0123abcd", std::nullopt},
      {".known_peers.json.tmp.1234.0123abcd", std::nullopt},
      {"mail-1-id42.json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mail_temporary_writer(c.name), c.writer) << c.name;
}

TEST(MailTemporaryName, FreshNamesHaveTheFormAndThisProcessAsWriter) {
  const std::string one = new_mail_temporary_name(9).value();
  EXPECT_TRUE(one.starts_with(".mail-id9.tmp.")) << one;
  EXPECT_EQ(mail_temporary_writer(one), static_cast<std::uint32_t>(::getpid()));
  // Two names for the same id differ, so two writes of one mail do not share a temporary file.
  EXPECT_NE(new_mail_temporary_name(9).value(), one);
}

// Fixture that puts entries of a chosen kind and age into the test directory. The age is set after
// the entry is made, because creating and writing it would set the time to now.
class StaleTemporaries : public MailTemporaryTest {
 protected:
  // A file, directory, FIFO or link at name whose modification lies `age_secs` back.
  void place(const std::string& name, std::int64_t age_secs, char kind = 'f') {
    const std::string path = at(name);
    int made = 0;
    if (kind == 'f') make_file(path, "{\"text\": \"in clear\"}");
    if (kind == 'd') made = ::mkdir(path.c_str(), 0700);
    if (kind == 'p') made = ::mkfifo(path.c_str(), 0600);
    if (kind == 'l') made = ::symlink(at("old-target").c_str(), path.c_str());
    ASSERT_EQ(made, 0) << name;
    const timespec times[2] = {{::time(nullptr) - age_secs, 0}, {::time(nullptr) - age_secs, 0}};
    // AT_SYMLINK_NOFOLLOW ages the link itself. Otherwise the target would be aged and the link
    // would stay young, so it would be kept for the wrong reason.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  }
};

TEST_F(StaleTemporaries, OnlyOldRegularFilesOfEndedWritersAreRemoved) {
  // The age limit lies between these two values: 660 seconds must count as old and 540 must not.
  constexpr std::int64_t kOld = 11 * 60;
  constexpr std::int64_t kYoung = 9 * 60;
  const std::uint32_t ended = ended_pid();
  // The parent is a running process other than this one, which makes it a live foreign writer.
  const auto live = static_cast<std::uint32_t>(::getppid());
  const auto self = static_cast<std::uint32_t>(::getpid());
  // Making a name also registers it as belonging to this run. Both names carry this process's pid,
  // so after the call to forget the second, only that memory tells them apart.
  const std::string own = new_mail_temporary_name(42).value();
  const std::string forgotten = new_mail_temporary_name(43).value();
  forget_mail_temporary_name(forgotten);
  // The target of the link case exists and is old too, so neither a dangling link nor a young
  // target can be why the link is kept.
  place("old-target", kOld);

  struct Case {
    std::string name;
    std::int64_t age_secs;
    char kind;
    bool removed;
  } cases[] = {
      {temporary(ended), kOld, 'f', true},
      {temporary(ended, "00000001"), kYoung, 'f', false},
      {temporary(live), kOld, 'f', false},
      // An earlier process that had this process's pid; a file this run made is its own.
      {temporary(self), kOld, 'f', true},
      {own, kOld, 'f', false},
      // A name whose file the run saw go is no longer its own.
      {forgotten, kOld, 'f', true},
      {temporary(ended, "00000002"), kOld, 'd', false},
      {temporary(ended, "00000003"), kOld, 'p', false},
      {temporary(ended, "00000004"), kOld, 'l', false},
      {temporary(ended, "0000000G"), kOld, 'f', false},
      {fmt::format(".seen_nonces.json.tmp.{}.0123abcd", ended), kOld, 'f', false},
      {fmt::format("mail-1-id{}.json", ended), kOld, 'f', false},
  };
  // All entries are placed before a single sweep, so each must be judged on its own while the
  // others lie beside it.
  for (const Case& c : cases) place(c.name, c.age_secs, c.kind);
  remove_stale_mail_temporaries(dir_->path());
  for (const Case& c : cases) EXPECT_EQ(platform::path_exists(at(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(platform::path_exists(at("old-target")));
}

// Memory file systems keep any modification time, the earliest instant included; its
// distance to now does not fit in a signed count of seconds.
TEST(StaleTemporaryAge, AFileFromTheEarliestInstantIsOld) {
  // mkdtemp replaces the X characters in place and so needs a writable array.
  char made[] = "/dev/shm/zuvek-stale-XXXXXX";
  if (::mkdtemp(made) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const std::string dir = made;
  const std::string path = platform::join_path(dir, temporary(ended_pid()));
  ASSERT_TRUE(platform::create_file_exclusive(path, 0600));
  const timespec earliest[2] = {{std::numeric_limits<time_t>::min(), 0}, {std::numeric_limits<time_t>::min(), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), earliest, 0), 0);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // A file system may clamp the time to its own range. Reading it back tells whether the case can
  // be tried at all.
  const bool kept = info.st_mtim.tv_sec == std::numeric_limits<time_t>::min();
  if (kept) remove_stale_mail_temporaries(dir);
  // The outcome is noted before the directory is removed, and the removal comes before GTEST_SKIP,
  // which returns from the test at once.
  const bool removed = !platform::path_exists(path);
  (void)platform::remove_tree(dir);
  if (!kept) GTEST_SKIP() << "the file system does not keep the earliest modification time";
  EXPECT_TRUE(removed);
}

// The sweep must not create the inbox it was asked to clean.
TEST_F(StaleTemporaries, AMissingInboxIsNothingToDo) {
  remove_stale_mail_temporaries(at("missing"));
  EXPECT_FALSE(platform::path_exists(at("missing")));
}

}  // namespace
}  // namespace zuvek::store
