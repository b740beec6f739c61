// Overwriting a file's bytes with zeros where they stand, before the file is removed, so that
// a credential does not linger in blocks that a truncation would only release.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace zuvek::platform {

// The size in bytes of what path leads to (links followed).
Result<std::uint64_t> file_size(const std::string& path);

// Writes `count` zero bytes from offset 0 without truncating first, then flushes to disk.
// A symlink at path is refused (ELOOP), so no other file is ever overwritten.
Result<void> overwrite_with_zeros(const std::string& path, std::uint64_t count);

}  // namespace zuvek::platform
