/*
 * Creates a directory path and then flushes the parent of each directory that was absent
 * beforehand, so the new entries last through a crash.
 */
#include "store/durable_directory.h"

#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/path.h"

namespace zuvek::store {
namespace {

// The directories create_directories is about to make for path, innermost first.
std::vector<std::string> missing_directories(std::string_view path) {
  std::vector<std::string> missing;
  std::string current(path);
  // If only "a" exists, "a/b/c" gives "a/b/c" and "a/b", whose parents "a/b" and "a" then get
  // flushed.
  while (!current.empty() && !platform::path_exists(current)) {
    missing.push_back(current);
    auto parent = platform::parent_path(current);
    if (!parent) break;
    current = std::move(*parent);
  }
  return missing;
}

}  // namespace

std::string entry_directory(std::string_view path) {
  auto parent = platform::parent_path(path);
  return parent && !parent->empty() ? std::move(*parent) : std::string(".");
}

Result<void> create_directories_durably(std::string_view path) {
  // Has to run before the creation, after which nothing would look missing and no parent would be
  // flushed.
  const std::vector<std::string> missing = missing_directories(path);
  ZUVEK_CHECK(platform::create_directories(std::string(path)));
  for (const std::string& created : missing) ZUVEK_CHECK(platform::sync_directory(entry_directory(created)));
  return ok();
}

}  // namespace zuvek::store
