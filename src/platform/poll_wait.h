// Waiting for one descriptor to become ready, bounded by a deadline (poll, retried on EINTR).
#pragma once

#include "base/result.h"
#include "platform/deadline.h"

namespace zuvek::platform {

enum class Readiness { readable, writable };

// True when fd is ready (or has an error or hang-up to report), false when the deadline passed
// first; stopped_error() when a watched stop signal arrived (see stop_signal.h).
Result<bool> wait_ready(int fd, Readiness readiness, const Deadline& deadline);

}  // namespace zuvek::platform
