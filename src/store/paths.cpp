#include "store/paths.h"

#include <cstdint>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/env.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace zuvek::store {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes of the longest prefix of text[i..] that starts a valid sequence (at least 1), and
// whether that prefix is a whole valid character: the "maximal subpart" rule of lossy decoding.
std::pair<std::size_t, bool> utf8_step(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  if (b0 < 0x80) return {1, true};
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t k = 1;
  for (; k < length && i + k < text.size(); ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) break;
  }
  return {k, k == length};
}

// An environment variable by the rule of this file: unset, not UTF-8 or blank is absent.
std::optional<std::string> env_path(std::string_view name) {
  auto value = platform::env_raw(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  const std::string_view trimmed = trim_whitespace(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::string display_path(std::string_view path) {
  if (is_valid_utf8(path)) return std::string(path);
  std::string shown;
  for (std::size_t i = 0; i < path.size();) {
    const auto [length, whole] = utf8_step(path, i);
    shown.append(whole ? path.substr(i, length) : kReplacement);
    i += length;
  }
  return shown;
}

std::string config_dir(std::string_view config_path) {
  auto parent = platform::parent_path(config_path);
  return parent ? *parent : std::string(".zuvek");
}

std::string default_inbox_path(std::string_view config_path) {
  return platform::join_path(config_dir(config_path), "inbox");
}

std::string inbox_dir_or_default(const std::optional<std::string>& given, std::string_view config_path) {
  return given ? *given : default_inbox_path(config_path);
}

std::optional<std::string> home_state_dir() {
  if (auto home = env_path("ZUVEK_HOME")) return home;
  return default_home_state_dir();
}

std::optional<std::string> default_home_state_dir() {
  for (std::string_view name : {"HOME", "USERPROFILE"}) {
    if (auto base = env_path(name)) return platform::join_path(*base, ".zuvek");
  }
  return std::nullopt;
}

Result<std::string> resolve_path_strict(std::string_view path) {
  std::string candidate;
  if (platform::is_absolute_path(path)) {
    candidate = std::string(path);
  } else {
    auto cwd = platform::current_directory();
    if (!cwd) return Error::msg("failed to determine current working directory: {}", cwd.error());
    candidate = platform::join_path(*cwd, path);
  }
  std::vector<std::string> trailing;  // missing names, last one first
  for (;;) {
    auto canonical = platform::canonical_path(candidate);
    if (canonical) {
      std::string resolved = std::move(*canonical);
      for (auto name = trailing.rbegin(); name != trailing.rend(); ++name) {
        resolved = platform::join_path(resolved, *name);
      }
      return resolved;
    }
    if (!platform::is_not_found(canonical.error())) {
      return Error::msg("cannot reliably resolve path '{}': {}", display_path(path), canonical.error());
    }
    auto last = platform::last_component(candidate);
    if (last && *last == "..") {
      return Error::msg("cannot reliably resolve path '{}' containing '..' through non-existent components",
                        display_path(path));
    }
    auto parent = platform::parent_path(candidate);
    if (!last || !parent) return Error::msg("cannot reliably resolve path '{}'", display_path(path));
    if (*last != ".") trailing.push_back(std::move(*last));
    candidate = std::move(*parent);
  }
}

std::string resolve_path_lenient(std::string_view path) {
  if (auto strict = resolve_path_strict(path)) return std::move(*strict);
  if (platform::is_absolute_path(path)) return std::string(path);
  auto cwd = platform::current_directory();
  return platform::join_path(cwd ? *cwd : std::string("."), path);
}

std::string resolve_joined_path(std::string_view base, std::string_view name) {
  return resolve_path_lenient(platform::join_path(base, name));
}

}  // namespace zuvek::store
