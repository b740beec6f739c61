/*
 * Turns system calls on path names into Results that carry errno on failure. Kinds come from lstat
 * or stat through kind_of_mode, and that choice decides whether a symlink is seen or followed:
 * create_directories follows it, remove_tree must not. Both recurse, the first up through missing
 * parents before it makes a directory, the second down through the entries before it removes one.
 * Nothing is remembered between calls, so another process may change a path between a look and the
 * step that relies on it.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os_error.h"
#include "platform/path.h"

namespace zuvek::platform {
namespace {

bool lstat_kind_is(const std::string& path, FileKind kind) {
  auto found = file_kind(path);
  return found && *found == kind;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

FileKind kind_of_mode(std::uint32_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::Symlink;
  return FileKind::Other;
}

// os() is null for an error that did not come from the operating system; such an error matches
// neither test.
bool is_not_found(const Error& error) { return error.os() != nullptr && error.os()->code == ENOENT; }
bool is_already_exists(const Error& error) { return error.os() != nullptr && error.os()->code == EEXIST; }

Result<void> create_directories(const std::string& path, std::uint32_t mode) {
  if (path.empty()) return ok();
  auto kind = target_kind(path);
  if (kind) return *kind == FileKind::Directory ? ok() : Result<void>(os_error(EEXIST));
  if (!is_not_found(kind.error())) return std::move(kind).error();
  // Parents come first: for a/b/c with only a present, the call for b finds a and makes b, then c
  // is made. An empty parent, or one equal to path, ends the climb.
  if (auto parent = parent_path(path); parent && !parent->empty() && *parent != path) {
    ZUVEK_CHECK(create_directories(*parent, mode));
  }
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    // Kept aside because target_kind makes a system call that may overwrite errno. A dangling
    // symlink gets here too: stat finds nothing, mkdir says EEXIST, and the second look fails, so
    // EEXIST is returned.
    const int code = errno;
    // Another process may have made it meanwhile.
    if (code == EEXIST) {
      if (auto now = target_kind(path); now && *now == FileKind::Directory) return ok();
    }
    return os_error(code);
  }
  // mkdir's mode is cut by the umask; the directory must have exactly `mode`.
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return last_os_error();
  return ok();
}

Result<void> rename_path(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_os_error();
  return ok();
}

Result<void> hard_link(const std::string& from, const std::string& to) {
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return last_os_error();
  return ok();
}

Result<void> rename_no_replace(const std::string& from, const std::string& to) {
  // The kernel tests and moves in one step; a separate look at the target first would leave a gap
  // in which another process could take the name.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return last_os_error();
  return ok();
}

Result<void> link_open_file(const FileDescriptor& file, const std::string& to) {
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  // Without AT_SYMLINK_FOLLOW the link would be to the /proc entry itself, which lies on another
  // file system, and not to the open file.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return ok();
  const int code = errno;
  // ENOENT names either end: only a missing /proc makes this way unusable.
  if (code == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return os_error(EOPNOTSUPP);
  return os_error(code);
}

Result<void> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return last_os_error();
  return ok();
}

Result<void> remove_directory(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return last_os_error();
  return ok();
}

Result<void> remove_tree(const std::string& path) {
  auto kind = file_kind(path);
  if (!kind) return is_not_found(kind.error()) ? ok() : Result<void>(std::move(kind).error());
  // The kind is from lstat, so a symlink to a directory is unlinked here and the tree behind it
  // stays untouched.
  if (*kind != FileKind::Directory) {
    auto removed = remove_file(path);
    // Another process may have removed the name since the look above; the wanted state is reached
    // either way.
    if (!removed && is_not_found(removed.error())) return ok();
    return removed;
  }
  // The whole list is read and the directory closed before anything is removed, so deep trees hold
  // no open descriptor per level. The first failure ends the work, with earlier entries already
  // gone.
  ZUVEK_TRY(auto names, list_directory(path));
  for (const std::string& name : names) ZUVEK_CHECK(remove_tree(join_path(path, name)));
  return remove_directory(path);
}

Result<std::string> canonical_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must go back through
  // free, even when the string copy throws.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return last_os_error();
  return std::string(resolved.get());
}

Result<std::string> current_directory() {
  std::unique_ptr<char, decltype(&std::free)> dir(::getcwd(nullptr, 0), &std::free);
  if (!dir) return last_os_error();
  return std::string(dir.get());
}

Result<FileKind> file_kind(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return last_os_error();
  return kind_of_mode(info.st_mode);
}

Result<FileStatus> file_status(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return last_os_error();
  return FileStatus{kind_of_mode(info.st_mode), Instant{info.st_mtim.tv_sec, info.st_mtim.tv_nsec}};
}

Result<FileKind> target_kind(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return last_os_error();
  return kind_of_mode(info.st_mode);
}

bool path_exists(const std::string& path) { return file_kind(path).has_value(); }
bool is_symlink(const std::string& path) { return lstat_kind_is(path, FileKind::Symlink); }
bool is_regular_file(const std::string& path) { return lstat_kind_is(path, FileKind::Regular); }
bool is_directory(const std::string& path) { return lstat_kind_is(path, FileKind::Directory); }

Result<void> check_write_access(const std::string& path) {
  // AT_EACCESS asks for the effective ids; by default the check would use the real ones, which
  // differ in a set-user-ID program.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return last_os_error();
  return ok();
}

Result<std::vector<std::string>> list_directory(const std::string& path) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) return last_os_error();
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it before each call is what tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return last_os_error();
      break;
    }
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // readdir gives no fixed order. Bytes compare, not numbers or letters regardless of case: "10"
  // comes before "9", and "B" before "a".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zuvek::platform
