#include "store/state_lock.h"

#include <fmt/format.h>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process_id.h"
#include "platform/sleep.h"
#include "store/paths.h"

namespace zuvek::store {
namespace {

constexpr int kLockAttempts = 400;
constexpr std::uint32_t kLockPauseMs = 5;

}  // namespace

StateLock& StateLock::operator=(StateLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void StateLock::release() {
  if (!path_.empty()) (void)platform::remove_file(path_);
  path_.clear();
}

void release_state_lock(StateLock lock) { lock.release(); }

Result<StateLock> acquire_state_lock(std::string_view dir, std::string_view name) {
  const std::string directory(dir);
  if (auto made = platform::create_directories(directory); !made) {
    return Error::msg("failed to create state directory '{}': {}", display_path(directory), made.error());
  }
  const std::string path = platform::join_path(directory, fmt::format("{}.lock", name));
  const std::string content = fmt::format("{}", platform::current_process_id());
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    auto file = platform::create_file_exclusive(path);
    if (!file) {
      if (!platform::is_already_exists(file.error())) {
        return Error::msg("failed to acquire lock '{}': {}", display_path(path), file.error());
      }
      platform::sleep_milliseconds(kLockPauseMs);
      continue;
    }
    // The file is ours from here: a lock left behind without its content would block
    // every later run until removed by hand, so a failed write takes it away again.
    auto written = platform::write_all(*file, content);
    if (written) written = platform::sync_file(*file);
    if (!written) {
      file->reset();
      (void)platform::remove_file(path);
      return Error::msg("failed to acquire lock '{}': {}", display_path(path), written.error());
    }
    return StateLock(path);
  }
  return Error::msg("timed out acquiring state file lock '{}'", display_path(path));
}

}  // namespace zuvek::store
