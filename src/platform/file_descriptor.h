// FileDescriptor: the one owner of an open descriptor. Move-only; the descriptor is closed
// when its owner goes away, so no path closes one by hand.
#pragma once

#include <utility>

namespace zuvek::platform {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes ownership of fd (-1 means none).
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~FileDescriptor() { reset(); }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }
  // Closes the held descriptor (if any) and takes fd instead.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace zuvek::platform
