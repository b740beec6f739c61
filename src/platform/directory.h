// An open directory whose entries are read once each: their kinds as the listing gives them,
// and the content of one regular file opened relative to the directory, so that no path is
// walked again per entry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/secret.h"
#include "platform/file_system.h"

namespace zuvek::platform {

struct DirectoryEntry {
  std::string name;
  FileKind kind;  // of the entry itself: a link is Symlink
};

class Directory {
 public:
  // Opens the directory at path (links followed).
  static Result<Directory> open(const std::string& path);

  // Every entry except "." and "..", in the file system's order; the kind comes from the
  // listing, or from an fstatat that does not follow links when the listing does not say.
  // An entry whose kind cannot be read is left out.
  Result<std::vector<DirectoryEntry>> entries() const;

  // The whole content of the entry `name`, opened without following a link and without
  // blocking: a link fails with ELOOP, a directory with EISDIR, anything else that is not a
  // regular file with EINVAL, one of more than `limit` bytes with EFBIG. Read into `buffer` as
  // read_regular_into does (see files.h); one read when the size is as the file reports it.
  Result<std::string_view> read_regular_file(const std::string& name, SecretString& buffer, std::size_t limit) const;

 private:
  struct Closer {
    void operator()(void* dir) const;
  };
  explicit Directory(void* dir) : dir_(dir) {}
  int descriptor() const;
  std::unique_ptr<void, Closer> dir_;
};

}  // namespace zuvek::platform
