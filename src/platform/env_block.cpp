#include "platform/env_block.h"

#include <unistd.h>

#include <cstring>

namespace zuvek::platform {

std::vector<std::pair<std::string, std::string>> env_block() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    const char* eq = std::strchr(text, '=');
    if (eq == nullptr) {
      out.emplace_back(text, "");
    } else {
      out.emplace_back(std::string(text, eq), std::string(eq + 1));
    }
  }
  return out;
}

}  // namespace zuvek::platform
