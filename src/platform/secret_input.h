// Bounded reads of a secret from a path the user names or from standard input. The path may
// be anything readable (a file, a pipe, a device), so the read stops after limit + 1 bytes:
// a caller tells "too large" from "fits" by the size, and never reads without end.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"
#include "base/secret.h"

namespace zuvek::platform {

// At most limit + 1 bytes of the file at path (links followed; a pipe or device is read as it
// is, so /dev/stdin works), straight into a wiped buffer that grows with what arrives.
Result<SecretString> read_path_bounded(const std::string& path, std::size_t limit);

// The same for a file that must be a regular one (the stored key): a pipe or device at path
// fails at once (EINVAL, a directory EISDIR) instead of blocking or reading without end.
Result<SecretString> read_regular_file_bounded(const std::string& path, std::size_t limit);

// At most limit + 1 bytes of standard input, read until its end or the bound.
Result<SecretString> read_stdin_bounded(std::size_t limit);

// True when standard input is an interactive terminal.
bool stdin_is_terminal();

}  // namespace zuvek::platform
