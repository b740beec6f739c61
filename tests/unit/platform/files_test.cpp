/*
 * Tests opening, reading, writing and syncing files under hostile conditions: links, FIFOs,
 * devices, oversized files, and file systems that refuse permission changes. The open calls must
 * settle what kind of file they have before they wait on it, cut it or change its mode. Many cases
 * compare exact system messages, because the error tells which check refused the file. One helper
 * forks a child under a system call filter to make fchmod fail on demand.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>

#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/temporary_directory.h"

#include "../support/disk_test.h"

namespace zuvek::platform {
namespace {

#if defined(__x86_64__)
// System call numbers differ between architectures, so the filter compares this value before it
// looks at a number.
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#endif

// Runs check in a child process in which every fchmod fails with EPERM, as on a file system
// that keeps no permission bits; true when check returned true there.
bool holds_where_modes_cannot_be_set(const std::function<bool()>& check) {
  // A seccomp filter cannot be taken off again, so it is installed in a child that ends after the
  // check. The child leaves through _exit, which skips exit handlers and does not flush output
  // buffers copied from the parent.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // A jump's last two numbers say how many rules to skip on a match and on a mismatch. A
    // matching architecture skips the first allow rule; then fchmod falls through to the EPERM
    // rule, while other calls skip that one and are allowed.
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(rules)), rules};
    // An unprivileged process may install a filter only after giving up the gain of new
    // privileges, so the order of the two calls matters.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      ::_exit(2);
    }
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  // Only a normal exit with code 0 counts; a failed setup (2), a false check (1) and death by a
  // signal all give false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FilesTest : public zuvek::testing::DiskTest {};

TEST_F(FilesTest, ExclusiveCreationWritesPrivateFileAndRefusesWhatExists) {
  const std::string path = at("new.json");
  {
    // The inner scope closes the file before it is examined by name.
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
  // The refused call must not have cut or changed the existing file.
  EXPECT_EQ(read_file(path).value(), "hello");
}

TEST_F(FilesTest, ExclusiveCreationNeverFollowsADanglingLink) {
  const std::string link = at("link");
  const std::string target = at("target");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  auto file = create_file_exclusive(link);
  ASSERT_FALSE(file);
  // Exclusive creation treats the link itself as the existing name, even though it leads nowhere.
  EXPECT_EQ(file.error().os()->kind, "AlreadyExists");
  EXPECT_FALSE(path_exists(target));
}

TEST_F(FilesTest, TruncatedOpenRewritesAndTightensTheMode) {
  const std::string path = at("account.key");
  {
    auto file = open_file_truncated(path, 0644);
    ASSERT_TRUE(file);
    // The first content is longer than the second, so a missing truncation would show as leftover
    // text.
    ASSERT_TRUE(write_all(*file, "a much longer first content"));
  }
  ASSERT_EQ(mode_of(path), 0644u);
  {
    // Without a mode argument the file ends up as 0600, even though it already exists as 0644.
    auto file = open_file_truncated(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_all(*file, "short"));
  }
  EXPECT_EQ(read_file(path).value(), "short");
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST_F(FilesTest, FileWhoseModeCannotBeSetIsNeitherLeftBehindNorCut) {
  const std::string fresh = at("known_peers.lock");
  const std::string existing = at("account.key");
  ASSERT_TRUE(write_all(open_file_truncated(existing, 0644).value(), "the only copy"));
  // Sets the mode regardless of the umask, so the file is wider than the 0600 that the later open
  // wants and cannot set.
  ASSERT_EQ(::chmod(existing.c_str(), 0644), 0);

  // Failed expectations in the child would not reach this process, so the check folds everything
  // into one bool.
  EXPECT_TRUE(holds_where_modes_cannot_be_set([&] {
    auto created = create_file_exclusive(fresh);
    auto rewritten = open_file_truncated(existing);
    return !created && created.error().os()->code == EPERM && !path_exists(fresh) &&  //
           !rewritten && rewritten.error().os()->code == EPERM;
  }));
  EXPECT_FALSE(path_exists(fresh));
  // The content survives only if the mode is set before the file is truncated.
  EXPECT_EQ(read_file(existing).value(), "the only copy");
}

TEST_F(FilesTest, TruncatedOpenRefusesDevicesAndPipesWithoutBlocking) {
  // The device's mode is compared before and after: a process with enough rights could otherwise
  // tighten /dev/null for the whole system.
  struct stat before {};
  ASSERT_EQ(::stat("/dev/null", &before), 0);
  const std::string fifo = at("host_label");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = at("link");
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
  for (const std::string& path : {std::string("/dev/null"), fifo, link}) {
    auto file = open_file_truncated(path);
    ASSERT_FALSE(file) << path;
    EXPECT_EQ(file.error().message(), "Invalid argument (os error 22)") << path;
  }
  // A FIFO that has a reader is refused alike.
  FileDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // With a reader present, a non-blocking open for writing succeeds, so the refusal has to come
  // from looking at the kind of file.
  ASSERT_TRUE(reader.valid());
  auto with_reader = open_file_truncated(fifo);
  ASSERT_FALSE(with_reader);
  EXPECT_EQ(with_reader.error().message(), "Invalid argument (os error 22)");
  struct stat after {};
  ASSERT_EQ(::stat("/dev/null", &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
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

  // Each message points to a different obstacle: the wrong kind of file, a directory, a missing
  // name, and a link where links are refused.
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
  // Links are followed by default, so the same link that was refused above can be read here.
  EXPECT_EQ(read_file(file_link).value(), "x");
}

// Logs and dead letters are appended to: a FIFO in their place must not wait for a reader, and
// a link must not carry the lines into another file.
TEST_F(FilesTest, AppendKeepsToARegularPrivateFile) {
  const std::string fifo = at("dead-letter.jsonl");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto opened = open_file_append(fifo);
  ASSERT_FALSE(opened);
  // A non-blocking open for writing fails with this error when the FIFO has no reader, instead of
  // waiting for one.
  EXPECT_EQ(opened.error().message(), "No such device or address (os error 6)");
  {
    // With a reader present the open itself succeeds: the kind of file is what refuses it.
    const FileDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.valid());
    opened = open_file_append(fifo);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "Invalid argument (os error 22)");
  }

  const std::string target = at("elsewhere");
  ASSERT_TRUE(write_all(create_file_exclusive(target).value(), "kept"));
  const std::string link = at("daemon.log");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(open_file_append(link));
  // The link was refused before anything could be written through it.
  EXPECT_EQ(read_file(target).value(), "kept");

  const std::string directory = at("logs");
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  opened = open_file_append(directory);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "Is a directory (os error 21)");

  const std::string log = at("new.log");
  ASSERT_TRUE(write_all(open_file_append(log).value(), "one\n"));
  // Widens the mode on purpose; the next append must narrow it to 0600 again while keeping the
  // first line.
  ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
  ASSERT_TRUE(write_all(open_file_append(log).value(), "two\n"));
  EXPECT_EQ(read_file(log).value(), "one\ntwo\n");
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(FilesTest, SecretReadHoldsLargeFilesWhole) {
  const std::string path = at("big");
  std::string content(100000, 'k');
  // A different last byte exposes a read that loses or repeats the tail.
  content[99999] = 'z';
  ASSERT_TRUE(write_all(create_file_exclusive(path).value(), content));
  auto read = read_file_secret(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->view(), content);
  EXPECT_EQ(read_file(at("big")).value(), content);
}

// The bound holds by the size a file reports and, for one that reports none (as /proc's do, or
// one that grows), by what is read; the buffer is kept from file to file.
TEST_F(FilesTest, BoundedReadRefusesWhatIsLargerThanItsLimit) {
  const std::string sparse = at("sparse");
  make_file(sparse, "");
  // All cases share the buffer, so a shorter read after a longer one must not show old bytes.
  SecretString buffer;
  struct Case {
    std::string path;
    off_t size;
    std::size_t limit;
    const char* message;  // nullptr: read whole
  } cases[] = {
      {sparse, off_t{3} << 30, std::size_t{64} << 20, "File too large (os error 27)"},
      {sparse, 65, 64, "File too large (os error 27)"},
      {sparse, 64, 64, nullptr},
      {sparse, 0, 0, nullptr},
      {"/proc/self/status", 0, 64, "File too large (os error 27)"},
      {"/proc/self/status", 0, std::size_t{1} << 20, nullptr},
  };
  for (const Case& c : cases) {
    // Several cases use the same path, so the trace adds size and limit to tell them apart.
    SCOPED_TRACE(c.path + " " + std::to_string(c.size) + " " + std::to_string(c.limit));
    if (c.path == sparse) {
      // Truncating upwards leaves a hole, so even the 3 GiB case needs hardly any disk space. The
      // size is not applied to the /proc cases.
      ASSERT_EQ(::truncate(sparse.c_str(), c.size), 0);
    }
    auto read = read_regular_into(open_file_for_read(c.path).value(), buffer, c.limit);
    if (c.message) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message(), c.message);
      // One byte beyond the limit is enough to prove that a file is too large: with a limit of 64,
      // at most 65 bytes are held.
      EXPECT_LE(buffer.size(), c.limit + 1);
    } else {
      ASSERT_TRUE(read) << read.error().message();
      if (c.path == sparse) {
        EXPECT_EQ(*read, std::string(static_cast<std::size_t>(c.size), '\0'));
      } else {
        // The status text varies from process to process, so only its beginning is compared.
        EXPECT_TRUE(read->starts_with("Name:"));
      }
    }
  }
}

TEST_F(FilesTest, SyncDirectoryNeedsADirectory) {
  EXPECT_TRUE(sync_directory(dir_->path()));
  auto missing = sync_directory(at("nope"));
  ASSERT_FALSE(missing);
  // The missing directory is reported as an error, not passed over as nothing to sync.
  EXPECT_EQ(missing.error().os()->kind, "NotFound");
}

}  // namespace
}  // namespace zuvek::platform
