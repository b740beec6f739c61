#include "platform/exclusive_lock_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

// A waiter removes a fresh file only when the clocks disagree by seconds, so a creation that
// has to start over more than a few times in a row means something else keeps taking the name.
constexpr int kCreationRounds = 8;
constexpr std::size_t kContentPrefix = 32;

Result<void> lock_kernel(const FileDescriptor& file, int how) {
  while (::flock(file.get(), how) != 0) {
    if (errno != EINTR) return last_os_error();
  }
  return ok();
}

// Whether path (itself, not a link's target) is the open file: only then does removing the
// name remove the file that was checked.
bool names_file(const std::string& path, const FileDescriptor& file) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(file.get(), &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

Result<std::string> read_prefix(const FileDescriptor& file) {
  std::string content(kContentPrefix, '\0');
  std::size_t used = 0;
  while (used < content.size()) {
    const ssize_t n = ::read(file.get(), content.data() + used, content.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_os_error();
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  content.resize(used);
  return content;
}

}  // namespace

ExclusiveLockFile::ExclusiveLockFile(ExclusiveLockFile&& other) noexcept
    : path_(std::move(other.path_)), file_(std::move(other.file_)) {
  other.path_.clear();
}

ExclusiveLockFile& ExclusiveLockFile::operator=(ExclusiveLockFile&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    file_ = std::move(other.file_);
    other.path_.clear();
  }
  return *this;
}

void ExclusiveLockFile::release() {
  // The name goes first: a waiter that takes the kernel lock after this finds the name gone
  // or naming a newer file, and never removes a file it did not check.
  if (!path_.empty()) (void)remove_file(path_);
  path_.clear();
  file_.reset();
}

Result<std::optional<ExclusiveLockFile>> create_exclusive_lock_file(const std::string& path,
                                                                    std::string_view content) {
  for (int round = 0; round < kCreationRounds; ++round) {
    auto created = create_file_exclusive(path);
    if (!created) {
      if (is_already_exists(created.error())) return std::optional<ExclusiveLockFile>();
      return std::move(created).error();
    }
    ExclusiveLockFile lock(path, std::move(*created));
    if (auto locked = lock_kernel(lock.file_, LOCK_EX); !locked) {
      if (!names_file(path, lock.file_)) lock.path_.clear();
      return std::move(locked).error();
    }
    // A waiter may have judged the still empty file abandoned and removed it before the kernel
    // lock was ours; the name is then someone else's to hold.
    if (!names_file(path, lock.file_)) {
      lock.path_.clear();
      continue;
    }
    auto written = write_all(lock.file_, content);
    if (written) written = sync_file(lock.file_);
    if (!written) return std::move(written).error();
    return std::optional<ExclusiveLockFile>(std::move(lock));
  }
  return std::optional<ExclusiveLockFile>();
}

Result<void> UnheldLockFile::remove() && {
  auto removed = remove_file(path_);
  file_.reset();
  return removed;
}

std::optional<UnheldLockFile> find_unheld_lock_file(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  FileDescriptor file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (!lock_kernel(file, LOCK_EX | LOCK_NB)) return std::nullopt;
  if (!names_file(path, file)) return std::nullopt;
  // Taken again under the kernel lock: the content may have been written since the first look.
  if (::fstat(file.get(), &info) != 0) return std::nullopt;
  auto content = read_prefix(file);
  if (!content) return std::nullopt;
  const Instant modified{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
  return UnheldLockFile(path, std::move(file), std::move(*content), modified);
}

}  // namespace zuvek::platform
