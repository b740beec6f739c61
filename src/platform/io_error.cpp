/*
 * Compares kinds as text, so errno failures match as well: one for ETIMEDOUT has the kind
 * kTimedOut.
 */
#include "platform/io_error.h"

namespace zuvek::platform {

Error io_error(std::string_view kind, std::string message) {
  return Error(OsFailure{0, std::string(kind), std::move(message)});
}

bool has_io_kind(const Error& error, std::string_view kind) {
  const OsFailure* os = error.os();
  return os != nullptr && os->kind == kind;
}

}  // namespace zuvek::platform
