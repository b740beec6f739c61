// The argument words of the run: the process's argv, each word valid UTF-8 text.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace zuvek::cli {

// Fails with "command-line argument {} is not valid UTF-8" (its position, the command word
// being 1) at the first word that is not text.
Result<std::vector<std::string>> argument_words(int argc, const char* const* argv);

}  // namespace zuvek::cli
