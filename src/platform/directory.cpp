#include "platform/directory.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

std::optional<FileKind> kind_of_type(unsigned char type) {
  switch (type) {
    case DT_REG: return FileKind::Regular;
    case DT_DIR: return FileKind::Directory;
    case DT_LNK: return FileKind::Symlink;
    case DT_UNKNOWN: return std::nullopt;
    default: return FileKind::Other;
  }
}

}  // namespace

void Directory::Closer::operator()(void* dir) const { ::closedir(static_cast<DIR*>(dir)); }

int Directory::descriptor() const { return ::dirfd(static_cast<DIR*>(dir_.get())); }

Result<Directory> Directory::open(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return last_os_error();
  return Directory(dir);
}

Result<std::vector<DirectoryEntry>> Directory::entries() const {
  DIR* dir = static_cast<DIR*>(dir_.get());
  ::rewinddir(dir);
  std::vector<DirectoryEntry> found;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return last_os_error();
      return found;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::optional<FileKind> kind = kind_of_type(entry->d_type);
    if (!kind) {
      struct stat info {};
      if (::fstatat(descriptor(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      kind = kind_of_mode(info.st_mode);
    }
    found.push_back(DirectoryEntry{std::string(name), *kind});
  }
}

Result<std::string_view> Directory::read_regular_file(const std::string& name, SecretString& buffer,
                                                     std::size_t limit) const {
  int fd;
  do {
    fd = ::openat(descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_os_error();
  const FileDescriptor file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return last_os_error();
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(info.st_mode)) return os_error(EINVAL);
  return read_sized_into(fd, static_cast<std::size_t>(info.st_size), buffer, limit);
}

}  // namespace zuvek::platform
