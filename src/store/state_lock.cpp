#include "store/state_lock.h"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "base/decimal.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/process_id.h"
#include "platform/process_state.h"
#include "platform/sleep.h"
#include "store/paths.h"

namespace zuvek::store {
namespace {

constexpr int kLockAttempts = 400;
constexpr std::uint32_t kLockPauseMs = 5;
// A holder writes its id right after creating the file, so a file this much older or younger
// than now with nobody on its kernel lock cannot belong to a holder still starting.
constexpr std::uint64_t kLockFreshnessMs = 2000;

// The process id a holder writes: up to 10 decimal digits without sign or leading zero; none
// for any other content. Digits cut short by a holder's death name some other id, which only
// a dead holder's file can hold: a live one keeps its kernel lock while it writes.
std::optional<std::uint32_t> holder_pid(std::string_view content) {
  if (content.size() > 10 || content.starts_with('0') || content.starts_with('+')) return std::nullopt;
  const auto value = parse_unsigned_decimal(content);
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// True when the lock file at path was left by a holder that is gone and has been removed.
bool remove_if_abandoned(const std::string& path) {
  auto found = platform::find_unheld_lock_file(path);
  if (!found) return false;
  if (!lock_holder_is_gone(found->content(), found->modified(), platform::system_now())) return false;
  return static_cast<bool>(std::move(*found).remove());
}

}  // namespace

bool lock_holder_is_gone(std::string_view content, platform::Instant modified, platform::Instant now) {
  if (const auto pid = holder_pid(content)) {
    const auto running = platform::process_is_running(*pid);
    if (running && !*running) return true;
  }
  // A live process with that id may be a stranger that took the dead holder's id: only the
  // file's age tells then.
  return platform::ms_between(modified, now) > kLockFreshnessMs ||
         platform::ms_between(now, modified) > kLockFreshnessMs;
}

// Moved into a local: a by-value parameter may outlive the call until the caller's expression ends.
void release_state_lock(StateLock lock) { StateLock ending = std::move(lock); }

Result<StateLock> acquire_state_lock(std::string_view dir, std::string_view name) {
  const std::string directory(dir);
  if (auto made = platform::create_directories(directory); !made) {
    return Error::msg("failed to create state directory '{}': {}", display_path(directory), made.error());
  }
  const std::string path = platform::join_path(directory, fmt::format("{}.lock", name));
  const std::string content = fmt::format("{}", platform::current_process_id());
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    auto file = platform::create_exclusive_lock_file(path, content);
    if (!file) return Error::msg("failed to acquire lock '{}': {}", display_path(path), file.error());
    if (*file) return StateLock(std::move(**file));
    if (remove_if_abandoned(path)) continue;
    platform::sleep_milliseconds(kLockPauseMs);
  }
  return Error::msg("timed out acquiring state file lock '{}'", display_path(path));
}

}  // namespace zuvek::store
