// The failures that the C++ library throws instead of returning: memory exhaustion and system
// errors become the run's error, so that they end it with the one failure line, never an abort.
#pragma once

#include <functional>

#include "base/result.h"

namespace zuvek::cli {

// What run gives, or "out of memory" when it throws std::bad_alloc, or the error's own text
// when it throws std::system_error. Anything else passes through.
Result<void> catch_thrown_failures(const std::function<Result<void>()>& run);

}  // namespace zuvek::cli
