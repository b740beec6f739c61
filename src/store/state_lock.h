// Cross-process locks on state files: a lock is the file "{name}.lock", created exclusively
// with the holder's process id as content, and held until that file is removed.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::store {

// The owner of one held lock. Move-only; it is released (the lock file removed) exactly
// once: by release_state_lock or when the owner goes away.
class StateLock {
 public:
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  StateLock(StateLock&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  StateLock& operator=(StateLock&& other) noexcept;
  ~StateLock() { release(); }

  const std::string& path() const { return path_; }

 private:
  friend Result<StateLock> acquire_state_lock(std::string_view dir, std::string_view name);
  friend void release_state_lock(StateLock lock);
  explicit StateLock(std::string path) : path_(std::move(path)) {}
  void release();
  std::string path_;
};

// Creates dir (with ancestors) and takes the lock "{name}.lock" in it, trying every 5 ms up
// to 400 times. Fails with "failed to create state directory '{}': {}", "failed to acquire
// lock '{}': {}" or "timed out acquiring state file lock '{}'". A lock file whose content
// could not be written is removed again before the failure is returned. Not reentrant.
Result<StateLock> acquire_state_lock(std::string_view dir, std::string_view name);

// Removes the lock file; errors (already gone, access denied) are ignored.
void release_state_lock(StateLock lock);

}  // namespace zuvek::store
