#include "platform/secret_input.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

Result<SecretString> read_bounded(int fd, std::size_t limit) {
  SecretString out;
  out.resize(limit + 1);
  std::size_t filled = 0;
  while (filled < limit + 1) {
    const ssize_t n = ::read(fd, out.data() + filled, limit + 1 - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      out.wipe();
      return os_error(code);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // Shrinking within the capacity keeps the bytes in the same wiped buffer.
  out.resize(filled);
  return out;
}

}  // namespace

Result<SecretString> read_path_bounded(const std::string& path, std::size_t limit) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_os_error();
  const FileDescriptor file(fd);
  return read_bounded(file.get(), limit);
}

Result<SecretString> read_regular_file_bounded(const std::string& path, std::size_t limit) {
  ZUVEK_TRY(FileDescriptor file, open_file_for_read(path));
  return read_bounded(file.get(), limit);
}

Result<SecretString> read_stdin_bounded(std::size_t limit) { return read_bounded(STDIN_FILENO, limit); }

}  // namespace zuvek::platform
