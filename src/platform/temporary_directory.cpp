/*
 * Ties a directory made by mkdtemp to one owner through path_, where an empty string means there
 * is nothing to remove. Moving empties the source, so a tree is removed by its last holder alone.
 */
#include "platform/temporary_directory.h"

#include <cstdlib>

#include "platform/env.h"
#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/path.h"

namespace zuvek::platform {

Result<TemporaryDirectory> TemporaryDirectory::create(std::string_view prefix) {
  auto base = env_raw("TMPDIR");
  if (!base || base->empty()) base = "/tmp";
  std::string pattern = join_path(*base, std::string(prefix) + "XXXXXX");
  // mkdtemp replaces the six X in place, so pattern holds the real name from here on.
  if (::mkdtemp(pattern.data()) == nullptr) return last_os_error();
  auto canonical = canonical_path(pattern);
  if (!canonical) {
    (void)remove_tree(pattern);
    return std::move(canonical).error();
  }
  return TemporaryDirectory(std::move(*canonical));
}

TemporaryDirectory& TemporaryDirectory::operator=(TemporaryDirectory&& other) noexcept {
  if (this != &other) {
    // The tree held so far goes first; once path_ is overwritten, nothing would remember it.
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TemporaryDirectory::~TemporaryDirectory() { remove(); }

void TemporaryDirectory::remove() {
  if (!path_.empty()) (void)remove_tree(path_);
  path_.clear();
}

}  // namespace zuvek::platform
