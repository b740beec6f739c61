/*
 * Serialises registration of one identity between processes through a lock file in its config
 * directory. The directory is made first because the lock file is created inside it; the lock that
 * was taken is then moved out to the caller.
 */
#include "store/identity_lock.h"

#include "platform/file_system.h"
#include "platform/path.h"
#include "store/paths.h"

namespace zuvek::store {
namespace {

constexpr std::uint64_t kRegistrationWaitMs = 2000;

}  // namespace

Result<platform::FileLock> acquire_registration_lock(const std::string& config_path) {
  const std::string directory = config_dir(config_path);
  if (auto made = platform::create_directories(directory); !made) {
    return Error::msg("failed to create state directory '{}': {}", display_path(directory), made.error());
  }
  const std::string path = platform::join_path(directory, "identity.lock");
  auto lock = platform::acquire_file_lock(path, platform::LockFileCreation::Create, kRegistrationWaitMs);
  if (!lock) return Error::msg("failed to acquire lock '{}': {}", display_path(path), lock.error());
  // No error but an empty result means the wait ended with the lock still held elsewhere.
  if (!*lock) {
    return Error::msg("identity at '{}' is being registered by another process; run the command again",
                      display_path(config_path));
  }
  return std::move(**lock);
}

}  // namespace zuvek::store
