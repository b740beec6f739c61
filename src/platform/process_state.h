// Whether a process id names a live process, asked without disturbing it.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace zuvek::platform {

// The largest process id this system hands out (/proc/sys/kernel/pid_max, else the kernel's limit).
std::uint32_t largest_process_id();

// True while a process with this id exists and has not ended: signal 0 is accepted or refused
// for lack of permission (not reading /proc, which may be hidden), and /proc/PID/stat, when
// readable, does not show it as a zombie (Z) or dead (X). Ids of 0 or above the largest id are
// no process and are never signalled. Fails with the operating system's error.
Result<bool> process_is_running(std::uint32_t pid);

}  // namespace zuvek::platform
