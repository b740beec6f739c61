#include "platform/link_refusal.h"

#include <cerrno>

namespace zuvek::platform {

bool is_hard_link_refused(const Error& error) {
  const OsFailure* os = error.os();
  if (os == nullptr) return false;
  switch (os->code) {
    case EPERM:
    case EACCES:
    case EOPNOTSUPP:
    case ENOSYS: return true;
    default: return false;
  }
}

}  // namespace zuvek::platform
