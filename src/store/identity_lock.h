// The registration lock of one identity: "identity.lock" in the config directory, a kernel
// lock held from before anything is sent to the server until the registered identity is
// saved, so two processes never both register one identity. It dies with its holder.
#pragma once

#include <string>

#include "base/result.h"
#include "platform/file_lock.h"

namespace zuvek::store {

// Creates the config directory and takes the lock, waiting up to 2 s for another holder.
// Fails with "identity at '{}' is being registered by another process; run the command
// again" (the config path), "failed to create state directory '{}': {}" or "failed to
// acquire lock '{}': {}". Not reentrant: a second take in one process waits like any other.
Result<platform::FileLock> acquire_registration_lock(const std::string& config_path);

}  // namespace zuvek::store
