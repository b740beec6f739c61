// The process environment, read as bytes: callers decide what counts as valid text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvek::platform {

// The value of the variable, byte for byte, or nullopt when it is not set.
std::optional<std::string> env_raw(std::string_view name);

}  // namespace zuvek::platform
