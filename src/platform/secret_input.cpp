#include "platform/secret_input.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

constexpr std::size_t kFirstRead = 16 * 1024;

// The buffer grows with what arrives: a large bound costs nothing for a short input.
Result<SecretString> read_bounded(int fd, std::size_t limit) {
  return read_secret_from(fd, std::min(limit + 1, kFirstRead), limit + 1);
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
