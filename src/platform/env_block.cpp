#include "platform/env_block.h"

#include <unistd.h>

#include <cstring>

namespace zuvek::platform {

std::vector<EnvName> env_names() {
  std::vector<EnvName> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    const char* eq = std::strchr(text, '=');
    if (eq == nullptr) {
      out.push_back(EnvName{text, false});
    } else {
      out.push_back(EnvName{std::string(text, eq), eq[1] != '\0'});
    }
  }
  return out;
}

}  // namespace zuvek::platform
