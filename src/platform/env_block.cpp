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

std::vector<SecretString> env_with(const std::vector<std::pair<std::string, SecretString>>& set) {
  std::vector<SecretString> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [set_name, value] : set) replaced = replaced || set_name == name;
    if (!replaced) out.emplace_back(text);
  }
  for (const auto& [name, value] : set) {
    SecretString entry(name);
    entry += '=';
    entry += value.view();
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace zuvek::platform
