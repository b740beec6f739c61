// The argument words of the run: the process's argv. Word 0 is the program's own path, never
// read as text; every later word must be valid UTF-8 text.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace zuvek::cli {

// The words as given, with word 0 decoded lossily (each invalid sequence one U+FFFD), so that
// an install directory whose name is not UTF-8 refuses nothing. Without even a program name,
// word 0 is empty (the help answer follows).
std::vector<std::string> argument_words(int argc, const char* const* argv);

// Fails with "command-line argument {} is not valid UTF-8" (its position, the command word
// being 1) at the first word after word 0 that is not text.
Result<void> check_argument_words(const std::vector<std::string>& words);

}  // namespace zuvek::cli
