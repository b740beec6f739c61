#include "platform/file_descriptor.h"

#include <unistd.h>

namespace zuvek::platform {

void FileDescriptor::reset(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace zuvek::platform
