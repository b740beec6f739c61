/*
 * Asks the system on each call, so a forked child gets its own id.
 */
#include "platform/process_id.h"

#include <unistd.h>

namespace zuvek::platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace zuvek::platform
