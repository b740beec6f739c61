// Results on standard output: one text and a line feed; a failed write is the run's error.
#pragma once

#include <string_view>

#include "base/result.h"

namespace zuvek::cli {

Result<void> print_line(std::string_view text);

}  // namespace zuvek::cli
