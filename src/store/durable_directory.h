// Directories whose creation must survive a crash: the entry of every directory made is
// flushed in its parent before the call returns.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::store {

// create_directories (0700 for each one made), then flushes the parent of each directory
// created. Fails with the operating system's error.
Result<void> create_directories_durably(std::string_view path);

// The directory that holds path's entry: its parent, or "." for a bare name.
std::string entry_directory(std::string_view path);

}  // namespace zuvek::store
