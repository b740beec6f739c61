#include "platform/secret_input.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

Result<SecretString> read_bounded(int fd, std::size_t limit) { return read_secret_from(fd, limit + 1, limit + 1); }

Result<SecretString> read_to_end(int fd) { return read_secret_from(fd, 16 * 1024); }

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
