// Tells a refused or unsupported hard link from other link failures, so that callers can
// fall back to another way of publishing a file.
#pragma once

#include "base/error.h"

namespace zuvek::platform {

// True for the errors of a file system that does not allow hard links here: permission
// refused (EPERM, EACCES) or not supported (EOPNOTSUPP, ENOSYS).
bool is_hard_link_refused(const Error& error);

}  // namespace zuvek::platform
