/*
 * Takes an exclusive flock by polling. acquire_file_lock opens or creates the file once, then asks
 * for the lock on that same descriptor without blocking, pausing between tries, until it is taken
 * or the deadline passes. Success moves the descriptor into the FileLock, whose end releases the
 * lock by closing it; the other returns close it here and leave the file in place.
 */
#include "platform/file_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/deadline.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/sleep.h"

namespace zuvek::platform {
namespace {

constexpr std::uint32_t kRetryPauseMs = 5;

Result<FileDescriptor> open_path(const std::string& path, int flags) {
  // Non-blocking, so a FIFO put in the lock file's place cannot hang the open.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | flags, kPrivateFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_os_error();
  return FileDescriptor(fd);
}

Result<FileDescriptor> open_lock_file(const std::string& path, LockFileCreation creation) {
  FileDescriptor file;
  if (creation == LockFileCreation::Create) {
    // O_EXCL tells whether this call made the file: only then is the mode set, and an existing
    // file keeps its own. A symlink at path also counts as existing, and the second open then
    // refuses it with ELOOP.
    auto created = open_path(path, O_CREAT | O_EXCL);
    if (created) {
      // The umask may have cut bits; a file made here gets exactly the private mode.
      if (::fchmod(created->get(), kPrivateFileMode) != 0) return last_os_error();
      file = std::move(*created);
    } else if (!is_already_exists(created.error())) {
      return std::move(created).error();
    }
  }
  if (!file.valid()) {
    ZUVEK_TRY(FileDescriptor existing, open_path(path, 0));
    file = std::move(existing);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return last_os_error();
  if (!S_ISREG(info.st_mode)) return os_error(EINVAL);
  return file;
}

// True when taken, false when another open description holds it.
Result<bool> try_lock(const FileDescriptor& file) {
  for (;;) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return last_os_error();
  }
}

}  // namespace

Result<std::optional<FileLock>> acquire_file_lock(const std::string& path, LockFileCreation creation,
                                                  std::uint64_t wait_ms) {
  ZUVEK_TRY(FileDescriptor file, open_lock_file(path, creation));
  const Deadline deadline = Deadline::after_ms(wait_ms);
  for (;;) {
    ZUVEK_TRY(bool taken, try_lock(file));
    if (taken) return std::optional<FileLock>(FileLock(std::move(file)));
    // Checked after a try, so a wait of 0 still makes one. With wait_ms 12 the tries fall at about
    // 0, 5, 10 and 15 ms.
    if (deadline.passed()) return std::optional<FileLock>();
    sleep_milliseconds(kRetryPauseMs);
  }
}

}  // namespace zuvek::platform
