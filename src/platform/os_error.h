// The one place where errno becomes an Error: "{message} (os error {code})", with a kind name
// for the debug form (NotFound, PermissionDenied, AlreadyExists, ...).
#pragma once

#include "base/error.h"

namespace zuvek::platform {

// The failure for an errno value.
OsFailure os_failure(int code);

// os_failure wrapped as an Error.
Error os_error(int code);

// The current errno as an Error.
Error last_os_error();

}  // namespace zuvek::platform
