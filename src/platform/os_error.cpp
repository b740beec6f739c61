/*
 * Turns an errno value into an OsFailure holding the number, a kind name and the system's message.
 * The three functions build on each other: last_os_error reads errno, os_error wraps, and
 * os_failure does the lookup.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace zuvek::platform {
namespace {

// has_io_kind compares these texts, so "NotFound" and "TimedOut" must stay spelled like the
// constants in io_error.h.
const char* kind_name(int code) {
  switch (code) {
    case ENOENT: return "NotFound";
    case EPERM:
    case EACCES: return "PermissionDenied";
    case ECONNREFUSED: return "ConnectionRefused";
    case ECONNRESET: return "ConnectionReset";
    case EHOSTUNREACH: return "HostUnreachable";
    case ENETUNREACH: return "NetworkUnreachable";
    case ECONNABORTED: return "ConnectionAborted";
    case ENOTCONN: return "NotConnected";
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case ENETDOWN: return "NetworkDown";
    case EPIPE: return "BrokenPipe";
    case EEXIST: return "AlreadyExists";
    // EWOULDBLOCK is the same number on Linux, so a case of its own would not compile.
    case EAGAIN: return "WouldBlock";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case EROFS: return "ReadOnlyFilesystem";
    case ELOOP: return "FilesystemLoop";
    case ESTALE: return "StaleNetworkFileHandle";
    case EINVAL: return "InvalidInput";
    case ETIMEDOUT: return "TimedOut";
    case ENOSPC: return "StorageFull";
    case ESPIPE: return "NotSeekable";
    case EDQUOT: return "FilesystemQuotaExceeded";
    case EFBIG: return "FileTooLarge";
    case EBUSY: return "ResourceBusy";
    case ETXTBSY: return "ExecutableFileBusy";
    case EDEADLK: return "Deadlock";
    case EXDEV: return "CrossesDevices";
    case EMLINK: return "TooManyLinks";
    case ENAMETOOLONG: return "InvalidFilename";
    case E2BIG: return "ArgumentListTooLong";
    case EINTR: return "Interrupted";
    case ENOSYS: return "Unsupported";
    case ENOMEM: return "OutOfMemory";
    // A code without a case, such as EIO, still keeps its number and message.
    default: return "Uncategorized";
  }
}

}  // namespace

OsFailure os_failure(int code) {
  char buffer[256];
  // The GNU strerror_r returns the message, in buffer or in static storage.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  // The returned pointer is used, not buffer, which strerror_r may leave unwritten.
  return OsFailure{code, kind_name(code), text};
}

Error os_error(int code) { return Error(os_failure(code)); }

// Call this straight after the failing call, since another call in between may change errno.
Error last_os_error() { return os_error(errno); }

}  // namespace zuvek::platform
