// The process's standard streams: made safe to use at start, and written unbuffered so that a
// result that could not be delivered is known.
#pragma once

#include <string_view>

#include "base/result.h"

namespace zuvek::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file opened
// later takes their numbers, and ignores SIGPIPE so that a closed pipe is a write error.
void prepare_standard_streams();

// Writes every byte to standard output; the operating system's error when that fails.
Result<void> write_stdout(std::string_view bytes);

// Writes every byte to standard error; a failure is ignored (there is nowhere left to report it).
void write_stderr(std::string_view bytes);

// True when standard input is a terminal (a user at the keyboard, not a daemon, harness or script).
bool standard_input_is_terminal();

}  // namespace zuvek::platform
