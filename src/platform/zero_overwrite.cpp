/*
 * Measures a file and writes zeros over its start in blocks, ending with an fsync so that success
 * means the zeros were flushed. The count is the caller's to choose, and one beyond the file's end
 * makes the file grow.
 */
#include "platform/zero_overwrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_descriptor.h"
#include "platform/os_error.h"

namespace zuvek::platform {

Result<std::uint64_t> file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return last_os_error();
  return static_cast<std::uint64_t>(info.st_size);
}

Result<void> overwrite_with_zeros(const std::string& path, std::uint64_t count) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_os_error();
  const FileDescriptor file(fd);
  static const char kZeros[4096] = {};
  std::uint64_t left = count;
  while (left > 0) {
    // The last block is cut to what is left: a count of 10000 goes out as 4096, 4096 and 1808.
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof kZeros));
    const ssize_t n = ::write(file.get(), kZeros, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return os_error(EIO);
    left -= static_cast<std::uint64_t>(n);
  }
  if (::fsync(file.get()) != 0) return last_os_error();
  return ok();
}

}  // namespace zuvek::platform
