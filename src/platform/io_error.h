// I/O errors that carry a kind but no errno (a time-out, an early end of the stream): an
// OsFailure with code 0, shown as its message alone. Callers tell them apart by kind.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace zuvek::platform {

inline constexpr std::string_view kTimedOut = "TimedOut";
inline constexpr std::string_view kUnexpectedEof = "UnexpectedEof";
inline constexpr std::string_view kWriteZero = "WriteZero";
inline constexpr std::string_view kNotFound = "NotFound";
inline constexpr std::string_view kInvalidData = "InvalidData";

// An I/O error of that kind with that text.
Error io_error(std::string_view kind, std::string message);

// True when the error is an I/O or operating-system error of that kind.
bool has_io_kind(const Error& error, std::string_view kind);

}  // namespace zuvek::platform
