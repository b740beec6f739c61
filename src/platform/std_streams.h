// The process's standard streams: made safe to use at start, and written unbuffered so that a
// result that could not be delivered is known.
#pragma once

#include <string_view>

#include "base/result.h"

namespace zuvek::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file opened
// later takes their numbers, and ignores SIGPIPE so that a closed pipe is a write error.
void prepare_standard_streams();

// Writing to a descriptor this process shares with others, which it must not make non-blocking.
// A regular file, a terminal or another device is written whole, as write_all_to does; so is
// anything while no stop is watched (no stop handlers). A pipe or socket is written in pieces
// of at most PIPE_BUF bytes, each once poll finds room for it, so that it takes each piece whole
// and every wait is a poll that also watches for a stop. Until a stop nothing is dropped; once
// one has arrived, what it cannot take at once is given up with stopped_error(), and after a
// write given up half-way nothing more is written to it.
class SharedOutput {
 public:
  explicit SharedOutput(int descriptor) : descriptor_(descriptor) {}
  Result<void> write(std::string_view bytes);

 private:
  int descriptor_;
  bool torn_ = false;  // a piece is missing: whatever followed it would be garbled
};

// Writes every byte to standard output (as SharedOutput does); the operating system's error
// when that fails.
Result<void> write_stdout(std::string_view bytes);

// Writes every byte to standard error (as SharedOutput does); a failure is ignored (there is
// nowhere left to report it).
void write_stderr(std::string_view bytes);

// True when standard input is a terminal (a user at the keyboard, not a daemon, harness or script).
bool standard_input_is_terminal();

}  // namespace zuvek::platform
