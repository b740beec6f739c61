// Tells a file system that lacks one way of publishing a file (unnamed files, hard links,
// renames that never replace) from other failures, so that callers can fall back to another.
#pragma once

#include "base/error.h"

namespace zuvek::platform {

// True for the errors of a file system that does not allow hard links here: permission
// refused (EPERM, EACCES) or not supported (EOPNOTSUPP, ENOSYS).
bool is_hard_link_refused(const Error& error);

// True for the errors of create_unnamed_file where the file system or kernel has no unnamed
// files: EOPNOTSUPP, EISDIR (a kernel that reads the flag as a directory open) or EINVAL.
bool is_unnamed_file_refused(const Error& error);

// True for the errors of rename_no_replace where the file system or kernel cannot promise
// not to replace: EINVAL, EOPNOTSUPP or ENOSYS.
bool is_no_replace_rename_refused(const Error& error);

}  // namespace zuvek::platform
