// The writes every holder of local state uses. Created files are 0600, created directories
// 0700, and nothing reports success before its bytes are flushed to the disk.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::store {

// Creates path exclusively (never following a symlink; "already exists" when anything is
// there), writes all bytes and flushes. Fails with the operating system's error itself; a
// file it created stays, empty or partial, for the caller to judge.
Result<void> write_new_file_synced(const std::string& path, std::string_view bytes);
// The same, telling whether the file was created before a later step failed.
Result<void> write_new_file_synced(const std::string& path, std::string_view bytes, bool& created);

// Creates the parent directories, then creates or truncates path in place, writes, flushes
// the file and its directory. Fails with the operating system's error itself; a failure
// after the truncation leaves the file empty or partial.
Result<void> write_file_durably(const std::string& path, std::string_view bytes);

// write_file_durably's result without ever truncating the file in place: for files whose
// only copy must survive a failed write (keys, tokens). Creates the parent directories,
// refuses a target this process may not write (as an in-place write would), a directory
// (EISDIR) and a device or pipe (EINVAL: a rename would put a plain file in its place),
// writes through a symlink at path to its target, then writes a 0600 temporary file in the
// same directory, flushes it, renames it over the target and flushes the directory. Fails
// with the operating system's error itself; the old file then stays whole.
Result<void> replace_file_durably(const std::string& path, std::string_view bytes);

// Replaces target whole through a temporary file in its directory (".zuvek" when it has
// none), renamed over it; the directory is flushed after the rename. Readers see the old
// bytes or the new ones. Fails with "failed to create directory '{}': {}", "failed to write
// temporary state file '{}': {}" or "failed to atomically replace '{}': {}"; the target is
// then unchanged and the temporary file removed.
Result<void> replace_file_atomically(const std::string& target, std::string_view bytes);

// The directory replace_file_atomically writes into for target.
std::string replacement_dir(std::string_view target);

// A fresh temporary name in dir for target: ".{name}.tmp.{pid}.{8 hex digits}", with
// "state.json" for a target without a UTF-8 file name. Fails only when the secure random
// source does.
Result<std::string> temporary_file_path(std::string_view dir, std::string_view target);

// Writes bytes to temp (created exclusively), renames it over target and flushes dir. On
// failure the temporary file is removed if this call created it, and the operating system's
// error is returned; `renaming` tells whether the rename (or the flush after it) failed.
Result<void> write_and_rename(const std::string& temp, const std::string& target, const std::string& dir,
                              std::string_view bytes, bool& renaming);

}  // namespace zuvek::store
