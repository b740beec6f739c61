// Whether the process a pid record names still runs. Any live process with the id counts,
// whoever owns it; ownership is a separate, later check.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace zuvek::daemon {

// True while the process runs (a zombie has ended). Fails with
// "failed to query process {}: {}" when the system gives no answer.
Result<bool> is_process_running(std::uint32_t pid);

}  // namespace zuvek::daemon
