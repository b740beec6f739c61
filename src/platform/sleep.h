// Blocking sleep of the calling thread, for short fixed pauses such as lock polling.
#pragma once

#include <cstdint>

namespace zuvek::platform {

// Sleeps at least ms milliseconds (resumed after signals).
void sleep_milliseconds(std::uint32_t ms);

}  // namespace zuvek::platform
