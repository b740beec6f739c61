// The kernel's secure random source. Nothing is ever sealed, named or keyed with anything
// weaker: a failure is returned, and the run ends with it.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"

namespace zuvek::platform {

// Fills every byte of out, or fails with "secure random source failed: {}" and the system's reason.
Result<void> fill_random(std::span<std::uint8_t> out);

}  // namespace zuvek::platform
