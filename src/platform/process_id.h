// The current process's id.
#pragma once

#include <cstdint>

namespace zuvek::platform {

std::uint32_t current_process_id();

}  // namespace zuvek::platform
