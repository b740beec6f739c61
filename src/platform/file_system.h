// Names in the file system: directories, renames, links, removal, canonical paths and
// what stands at a path. Failures are the operating system's error without a path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/clock.h"
#include "platform/file_descriptor.h"

namespace zuvek::platform {

inline constexpr std::uint32_t kPrivateDirectoryMode = 0700;

// True when error is the operating system's "no such file or directory" (ENOENT).
bool is_not_found(const Error& error);
// True when error is the operating system's "file exists" (EEXIST).
bool is_already_exists(const Error& error);

// Creates path and every missing ancestor; each directory created gets exactly `mode`.
// An existing directory (or a symlink to one) is success; anything else already at a
// component fails with EEXIST or ENOTDIR.
Result<void> create_directories(const std::string& path, std::uint32_t mode = kPrivateDirectoryMode);

// Moves from over to, replacing a file at to (rename(2)).
Result<void> rename_path(const std::string& from, const std::string& to);

// Adds the name `to` for the file at `from`; fails with EEXIST when `to` exists. A symlink
// at `from` is linked itself, not followed.
Result<void> hard_link(const std::string& from, const std::string& to);

// Moves from to to only while nothing is at to (renameat2 with RENAME_NOREPLACE): EEXIST
// when anything is there, which stays untouched. A file system that cannot promise this
// fails as is_no_replace_rename_refused tells.
Result<void> rename_no_replace(const std::string& from, const std::string& to);

// Names the open file `to` by linking /proc/self/fd/N, following that link (AT_EMPTY_PATH
// would need a privilege); fails with EEXIST when `to` exists, never replacing it. Without
// /proc it fails with EOPNOTSUPP, as a refused link does.
Result<void> link_open_file(const FileDescriptor& file, const std::string& to);

// Removes a name that is not a directory (a symlink is removed, not its target).
Result<void> remove_file(const std::string& path);

// Removes an empty directory.
Result<void> remove_directory(const std::string& path);

// Removes path and, for a directory, everything below it; symlinks are removed, never followed.
// A missing path is success.
Result<void> remove_tree(const std::string& path);

// The canonical absolute path of an existing file or directory, links resolved.
Result<std::string> canonical_path(const std::string& path);

// The current working directory.
Result<std::string> current_directory();

enum class FileKind { Regular, Directory, Symlink, Other };

// The kind a stat mode describes.
FileKind kind_of_mode(std::uint32_t mode);

// What stands at path itself (lstat: a symlink is reported as Symlink); ENOENT when nothing.
Result<FileKind> file_kind(const std::string& path);
// What stands at path itself (lstat) and when its content last changed (wall clock).
struct FileStatus {
  FileKind kind = FileKind::Other;
  Instant modified;
};
Result<FileStatus> file_status(const std::string& path);
// The kind of what path leads to, links followed (stat).
Result<FileKind> target_kind(const std::string& path);

// lstat-based tests: false also when the path cannot be inspected. A dangling symlink exists.
bool path_exists(const std::string& path);
bool is_symlink(const std::string& path);
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);

// Success when this process (its effective ids) may write to path; EACCES, EROFS, ENOENT
// and the like otherwise.
Result<void> check_write_access(const std::string& path);

// The names in a directory, without "." and "..", in ascending byte order.
Result<std::vector<std::string>> list_directory(const std::string& path);

}  // namespace zuvek::platform
