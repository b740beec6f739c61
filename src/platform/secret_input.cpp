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

// Grows by doubling; each outgrown block is wiped by the buffer's allocator.
Result<SecretString> read_to_end(int fd) {
  SecretString out;
  out.resize(16 * 1024);
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      out.wipe();
      return os_error(code);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return out;
}

Result<FileDescriptor> open_for_reading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_os_error();
  return FileDescriptor(fd);
}

}  // namespace

Result<SecretString> read_path_whole(const std::string& path) {
  ZUVEK_TRY(FileDescriptor file, open_for_reading(path));
  return read_to_end(file.get());
}

Result<SecretString> read_stdin_whole() { return read_to_end(STDIN_FILENO); }

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

Result<SecretString> read_path_bounded(const std::string& path, std::size_t limit) {
  ZUVEK_TRY(FileDescriptor file, open_for_reading(path));
  return read_bounded(file.get(), limit);
}

Result<SecretString> read_regular_file_bounded(const std::string& path, std::size_t limit) {
  ZUVEK_TRY(FileDescriptor file, open_file_for_read(path));
  return read_bounded(file.get(), limit);
}

Result<SecretString> read_stdin_bounded(std::size_t limit) { return read_bounded(STDIN_FILENO, limit); }

}  // namespace zuvek::platform
