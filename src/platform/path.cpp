/*
 * Splits and joins paths purely as text, so "." and ".." are never resolved. Both splitting
 * functions trim trailing separators first and therefore agree on which component is last.
 */
#include "platform/path.h"

namespace zuvek::platform {
namespace {

// The path with trailing separators removed, keeping a lone root.
std::string_view trim_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // "a/b//" becomes "a/b", and "//" becomes "/".
  return path;
}

}  // namespace

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string join_path(std::string_view base, std::string_view name) {
  if (is_absolute_path(name) || base.empty()) return std::string(name);
  std::string joined(base);
  // An empty name still gets the separator: "a" and "" give "a/".
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

std::optional<std::string> last_component(std::string_view path) {
  path = trim_trailing_separators(path);
  if (path.empty() || path == "/") return std::nullopt;
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> parent_path(std::string_view path) {
  path = trim_trailing_separators(path);
  if (path.empty() || path == "/") return std::nullopt;
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  // For "a//b" this is "a/", and the loop below cuts it to "a".
  std::string_view parent = path.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  // Empty only when the one slash is the first byte: the parent of "/a" is "/".
  if (parent.empty()) return std::string("/");
  return std::string(parent);
}

std::optional<std::string> file_name(std::string_view path) {
  auto last = last_component(path);
  if (!last || *last == "." || *last == "..") return std::nullopt;
  return last;
}

}  // namespace zuvek::platform
