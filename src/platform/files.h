// Opening, reading and writing files through owned descriptors. Every failure is the
// operating system's error (see os_error.h) without a path: callers word their own messages.
// Files that may hold keys, tokens or mail are created 0600 whatever the umask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"
#include "platform/file_descriptor.h"

namespace zuvek::platform {

inline constexpr std::uint32_t kPrivateFileMode = 0600;

enum class Symlinks { Follow, Refuse };

// Creates a new file for writing: fails with EEXIST when anything (a dangling symlink
// included) is at path, and never follows a symlink. The file gets exactly `mode`; when
// that cannot be set, the file is removed again and the error returned.
Result<FileDescriptor> create_file_exclusive(const std::string& path, std::uint32_t mode = kPrivateFileMode);

// Creates a regular file without a name in the directory dir (O_TMPFILE), open for writing,
// with exactly `mode`: it vanishes with its descriptor unless link_open_file names it. A file
// system or kernel without such files fails as is_unnamed_file_refused tells.
Result<FileDescriptor> create_unnamed_file(const std::string& dir, std::uint32_t mode = kPrivateFileMode);

// Opens path for writing, creating it with `mode` or truncating it; an existing file is
// given exactly `mode` first, so a rewrite never leaves a secret readable by others and a
// file whose mode cannot be set is refused untouched. Never blocks on a FIFO: anything but a
// regular file fails with EINVAL (a directory with EISDIR).
Result<FileDescriptor> open_file_truncated(const std::string& path, std::uint32_t mode = kPrivateFileMode,
                                           Symlinks symlinks = Symlinks::Follow);

// Opens path for appending, creating it with `mode` (an existing file keeps its bytes and is
// given exactly `mode`); never follows a symlink at path.
Result<FileDescriptor> open_file_append(const std::string& path, std::uint32_t mode = kPrivateFileMode);

// Opens an existing file for reading without blocking on a FIFO. A directory fails with
// EISDIR and any other non-regular file with EINVAL; Symlinks::Refuse fails with ELOOP at a link.
Result<FileDescriptor> open_file_for_read(const std::string& path, Symlinks symlinks = Symlinks::Follow);

// Reads from the descriptor's position to the end, straight into a wiped buffer.
Result<SecretString> read_all_secret(const FileDescriptor& file);
Result<std::string> read_all(const FileDescriptor& file);

// Reads into a wiped buffer of `first_size` bytes, doubled whenever full, until the end of
// input or until `stop_at` bytes are in; a failed read wipes what was read.
Result<SecretString> read_secret_from(int descriptor, std::size_t first_size, std::size_t stop_at = SIZE_MAX);

// Reads an open regular file whole into `buffer`, whose storage is kept from call to call
// (grown, never shrunk, wiped when released), and returns the bytes' view, valid until the
// buffer changes. A file of more than `limit` bytes fails with EFBIG, by the size it reports
// or, for one that grows, once limit + 1 bytes are in: no more is ever read or held.
Result<std::string_view> read_regular_into(const FileDescriptor& file, SecretString& buffer, std::size_t limit);
// The same for a descriptor whose size the caller has just taken from fstat.
Result<std::string_view> read_sized_into(int descriptor, std::size_t reported_size, SecretString& buffer,
                                         std::size_t limit);

// Whole-file reads through open_file_for_read.
Result<SecretString> read_file_secret(const std::string& path, Symlinks symlinks = Symlinks::Follow);
Result<std::string> read_file(const std::string& path, Symlinks symlinks = Symlinks::Follow);

// Writes every byte, resuming after partial and interrupted writes; a write that takes
// no bytes fails with EIO.
Result<void> write_all(const FileDescriptor& file, std::string_view bytes);
// The same for a descriptor this process does not own (the standard streams).
Result<void> write_all_to(int descriptor, std::string_view bytes);

// Flushes the file's data and metadata to the disk.
Result<void> sync_file(const FileDescriptor& file);

// Flushes a directory, so that entries created, renamed or removed in it last.
Result<void> sync_directory(const std::string& path);

// A file's owning user and group.
struct FileOwner {
  std::uint32_t user = 0;
  std::uint32_t group = 0;
  friend bool operator==(const FileOwner&, const FileOwner&) = default;
};

// The owner of the file at path, following symlinks.
Result<FileOwner> file_owner(const std::string& path);

// Gives the open file this owner; a file that has it already is left alone, so only a
// change of owner can be refused (EPERM).
Result<void> set_file_owner(const FileDescriptor& file, FileOwner owner);

// The permission bits of an open file (for example 0600).
Result<std::uint32_t> file_mode(const FileDescriptor& file);

}  // namespace zuvek::platform
