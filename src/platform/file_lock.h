// FileLock: an exclusive kernel lock (flock) on an open, close-on-exec descriptor of a lock
// file. The kernel drops it when the holder closes the descriptor or dies, so a lock file left
// by a killed or older run blocks nothing; only a live holder does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/file_descriptor.h"

namespace zuvek::platform {

// Whether a missing lock file is created (0600) or the acquire fails with NotFound.
// A missing directory is never created.
enum class LockFileCreation { Create, Existing };

// The owner of one held lock. Move-only; the lock is released when its owner goes away.
class FileLock {
 public:
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;
  ~FileLock() = default;

 private:
  friend Result<std::optional<FileLock>> acquire_file_lock(const std::string& path, LockFileCreation creation,
                                                           std::uint64_t wait_ms);
  explicit FileLock(FileDescriptor file) : file_(std::move(file)) {}
  FileDescriptor file_;
};

// Opens path without following a symlink and takes the lock, trying again every 5 ms until
// wait_ms have passed (0: one try). Empty when another holder still has it then; the
// operating system's error when the file cannot be opened or is not a regular file (EINVAL).
Result<std::optional<FileLock>> acquire_file_lock(const std::string& path, LockFileCreation creation,
                                                  std::uint64_t wait_ms);

}  // namespace zuvek::platform
