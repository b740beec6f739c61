// One run of the program: argument words, help or version, the invocation context, dispatch.
// Its result alone decides the exit status; an error becomes the single failure line.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace zuvek::cli {

// Runs the words and gives the exit status: 0, or 1 after "Error: {debug form}\n" on stderr,
// also when memory ran out ("out of memory") or a system error was thrown.
int run_program(int argc, const char* const* argv);

Result<void> run_cli(const std::vector<std::string>& words);

}  // namespace zuvek::cli
