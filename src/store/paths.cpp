/*
 * Works out where the config, inbox and state directories lie and turns paths into absolute form.
 * Environment variables pass through env_path, so a blank one falls back like an unset one.
 * resolve_path_strict reports what it cannot resolve; resolve_path_lenient wraps it and returns
 * some path even then, and resolve_joined_path builds on that.
 */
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

// An environment variable by the rule of this file: unset, not UTF-8 or blank is absent.
std::optional<std::string> env_path(std::string_view name) {
  auto value = platform::env_raw(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  const std::string_view trimmed = trim_whitespace(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::string display_path(std::string_view path) { return to_utf8_lossy(path); }

std::string config_dir(std::string_view config_path) {
  auto parent = platform::parent_path(config_path);
  return parent ? *parent : std::string(".zuvek");
}

std::string default_inbox_path(std::string_view config_path) {
  return platform::join_path(config_dir(config_path), "inbox");
}

std::string inbox_dir_or_default(const std::optional<std::string>& given, std::string_view config_path) {
  // Only presence counts: a given but empty string is returned as it is.
  return given ? *given : default_inbox_path(config_path);
}

std::optional<std::string> home_state_dir() {
  // ZUVEK_HOME is taken as the state directory itself, whereas ".zuvek" is appended to HOME or
  // USERPROFILE.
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
  // Climbs until an existing ancestor resolves, then puts the missing names back. For
  // "/data/new/inbox" with only "/data" present, trailing becomes "inbox", "new" and is joined in
  // reverse, so links in the existing part are still followed.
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
    // What ".." leads to depends on the directory before it, which cannot be looked up here, so it
    // is refused rather than put back as text.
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
  // The fallback may keep links, "." and ".." unresolved, and stays relative when the current
  // directory is unknown.
  if (platform::is_absolute_path(path)) return std::string(path);
  auto cwd = platform::current_directory();
  return platform::join_path(cwd ? *cwd : std::string("."), path);
}

std::string resolve_joined_path(std::string_view base, std::string_view name) {
  return resolve_path_lenient(platform::join_path(base, name));
}

}  // namespace zuvek::store
