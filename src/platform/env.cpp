#include "platform/env.h"

#include <cstdlib>

namespace zuvek::platform {

std::optional<std::string> env_raw(std::string_view name) {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace zuvek::platform
