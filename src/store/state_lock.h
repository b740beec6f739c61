// Cross-process locks on state files: a lock is the file "{name}.lock", created exclusively
// with the holder's process id as content, and held until that file is removed. A kernel lock
// on the file tells a live holder from a dead one, whose file is removed by the next acquirer.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/exclusive_lock_file.h"

namespace zuvek::store {

// The owner of one held lock. Move-only; it is released (the lock file removed) exactly
// once: by release_state_lock or when the owner goes away.
class StateLock {
 public:
  StateLock(StateLock&&) noexcept = default;
  StateLock& operator=(StateLock&&) noexcept = default;

  const std::string& path() const { return file_.path(); }

 private:
  friend Result<StateLock> acquire_state_lock(std::string_view dir, std::string_view name);
  explicit StateLock(platform::ExclusiveLockFile file) : file_(std::move(file)) {}
  platform::ExclusiveLockFile file_;
};

// Creates dir (with ancestors) and takes the lock "{name}.lock" in it, trying every 5 ms up
// to 400 times. A lock file found with nobody holding its kernel lock, whose content is the
// id of no running process or whose time of writing is more than 2 seconds from now, was left
// by a holder that is gone: it is removed and the lock taken at once. Fails with "failed to
// create state directory '{}': {}", "failed to acquire lock '{}': {}" or "timed out acquiring
// state file lock '{}'". A lock file whose content could not be written is removed again
// before the failure is returned. Not reentrant.
Result<StateLock> acquire_state_lock(std::string_view dir, std::string_view name);

// Whether a lock file that nobody holds the kernel lock of was left by a holder that is gone:
// its content is the complete decimal id of no running process, or it was last written more
// than 2 seconds before or after now. Otherwise it may be a holder's that has just created it.
bool lock_holder_is_gone(std::string_view content, platform::Instant modified, platform::Instant now);

// Removes the lock file; errors (already gone, access denied) are ignored.
void release_state_lock(StateLock lock);

}  // namespace zuvek::store
