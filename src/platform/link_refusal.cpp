/*
 * Sorts errors by errno into "the system cannot do this here" and all others, with one code list
 * per publishing method.
 */
#include "platform/link_refusal.h"

#include <cerrno>

namespace zuvek::platform {
namespace {

// An error without an OsFailure gives 0, which no case lists, so each check answers false for it.
int code_of(const Error& error) {
  const OsFailure* os = error.os();
  return os == nullptr ? 0 : os->code;
}

}  // namespace

bool is_hard_link_refused(const Error& error) {
  switch (code_of(error)) {
    case EPERM:
    case EACCES:
    case EOPNOTSUPP:
    case ENOSYS: return true;
    default: return false;
  }
}

bool is_unnamed_file_refused(const Error& error) {
  switch (code_of(error)) {
    case EOPNOTSUPP:
    case EISDIR:
    case EINVAL: return true;
    default: return false;
  }
}

bool is_no_replace_rename_refused(const Error& error) {
  switch (code_of(error)) {
    case EINVAL:
    case EOPNOTSUPP:
    case ENOSYS: return true;
    default: return false;
  }
}

}  // namespace zuvek::platform
