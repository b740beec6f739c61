// Where the system keeps its files and how given paths become absolute ones. Paths are byte
// strings; display_path is their form inside messages. Nothing here creates anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::store {

// The path as messages show it: bytes that are not valid UTF-8 become U+FFFD.
std::string display_path(std::string_view path);

// The parent of the config path; ".zuvek" when it has none (the empty parent of a bare
// file name stays empty, meaning the current directory).
std::string config_dir(std::string_view config_path);

// config_dir joined with "inbox"; may be relative.
std::string default_inbox_path(std::string_view config_path);

// The given directory unchanged, else default_inbox_path of the config path.
std::string inbox_dir_or_default(const std::optional<std::string>& given, std::string_view config_path);

// ZUVEK_HOME trimmed (nothing appended), else default_home_state_dir. Variables that are
// unset, blank or not valid UTF-8 count as absent.
std::optional<std::string> home_state_dir();

// HOME, else USERPROFILE, trimmed and joined with ".zuvek"; none when neither is present.
std::optional<std::string> default_home_state_dir();

// The absolute canonical path, where missing trailing names are appended to the canonical
// form of the nearest existing ancestor. Fails with "failed to determine current working
// directory: {}", "cannot reliably resolve path '{}' containing '..' through non-existent
// components", "cannot reliably resolve path '{}'" or "cannot reliably resolve path '{}': {}".
Result<std::string> resolve_path_strict(std::string_view path);

// resolve_path_strict, else the path itself when absolute, else the current directory (or
// ".") joined with it. Never fails.
std::string resolve_path_lenient(std::string_view path);

// resolve_path_lenient of name joined onto base.
std::string resolve_joined_path(std::string_view base, std::string_view name);

}  // namespace zuvek::store
