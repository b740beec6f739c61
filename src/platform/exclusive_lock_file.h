// Lock files whose existence is the lock: created exclusively, and kept under a kernel lock
// (flock) on the creating descriptor until the file has been removed. The kernel drops that
// lock when the holder dies, so a waiter that can take it knows no live holder is at work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/clock.h"
#include "platform/file_descriptor.h"

namespace zuvek::platform {

// The holder of one lock file. Move-only; release (or the owner going away) removes the file
// and only then drops the kernel lock, exactly once; errors are ignored.
class ExclusiveLockFile {
 public:
  ExclusiveLockFile(ExclusiveLockFile&& other) noexcept;
  ExclusiveLockFile& operator=(ExclusiveLockFile&& other) noexcept;
  ~ExclusiveLockFile() { release(); }

  const std::string& path() const { return path_; }
  void release();

 private:
  friend Result<std::optional<ExclusiveLockFile>> create_exclusive_lock_file(const std::string& path,
                                                                             std::string_view content);
  ExclusiveLockFile(std::string path, FileDescriptor file) : path_(std::move(path)), file_(std::move(file)) {}
  std::string path_;
  FileDescriptor file_;
};

// Creates path exclusively (0600, a symlink never followed), takes the kernel lock on the new
// descriptor and, once path is seen to name that file still, writes content and flushes it.
// Empty when anything already is at path. When the new file was removed or replaced before
// its kernel lock was taken, it is left to whoever did that and creation starts over. After a
// failed write or flush the file is removed again and the error returned.
Result<std::optional<ExclusiveLockFile>> create_exclusive_lock_file(const std::string& path,
                                                                    std::string_view content);

// A lock file found at a path with its kernel lock taken: nobody holds it. Move-only; the
// kernel lock is dropped when the owner goes away.
class UnheldLockFile {
 public:
  UnheldLockFile(UnheldLockFile&&) noexcept = default;
  UnheldLockFile& operator=(UnheldLockFile&&) noexcept = default;

  // The first bytes of the content (at most 32).
  const std::string& content() const { return content_; }
  // The wall-clock time of the last change of the content.
  Instant modified() const { return modified_; }

  // Removes the file while its kernel lock is still held, then drops the lock.
  Result<void> remove() &&;

 private:
  friend std::optional<UnheldLockFile> find_unheld_lock_file(const std::string& path);
  UnheldLockFile(std::string path, FileDescriptor file, std::string content, Instant modified)
      : path_(std::move(path)), file_(std::move(file)), content_(std::move(content)), modified_(modified) {}
  std::string path_;
  FileDescriptor file_;
  std::string content_;
  Instant modified_;
};

// Opens what is at path read-only (no symlink followed, never blocking on a FIFO), takes its
// kernel lock without waiting, checks that path names that file still, and reads its content
// and modification time. Empty when any step fails: nothing or no regular file at path, a
// holder has the kernel lock, path names another file by then, or the system refuses.
std::optional<UnheldLockFile> find_unheld_lock_file(const std::string& path);

}  // namespace zuvek::platform
