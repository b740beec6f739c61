/*
 * Splits two paths into components and compares the lists. "/a//b/./" and "/a/b" both give "/",
 * "a", "b"; the leading "/" entry keeps "/a" apart from "a", and ".." stays an ordinary component.
 */
#include "store/path_compare.h"

#include <vector>

namespace zuvek::store {
namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) parts.push_back("/");
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

}  // namespace zuvek::store
