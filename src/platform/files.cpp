#include "platform/files.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

Result<FileDescriptor> open_path(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_os_error();
  return FileDescriptor(fd);
}

// The umask may have cut bits at creation, and an existing file keeps its old mode: set it.
Result<void> ensure_mode(const FileDescriptor& file, std::uint32_t mode) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return last_os_error();
  if ((info.st_mode & 07777) == mode) return ok();
  if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) return last_os_error();
  return ok();
}

// Refuses a directory (EISDIR) and any other file that is not regular (EINVAL); regular
// files ignore O_NONBLOCK, but it is cleared anyway so the descriptor behaves plainly.
Result<void> clear_nonblocking_if_regular(const FileDescriptor& file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return last_os_error();
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(info.st_mode)) return os_error(EINVAL);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return ok();
}

template <class Buffer>
Result<void> read_into(const FileDescriptor& file, Buffer& out) {
  // Grow by doubling; each block given back by the buffer is wiped by its allocator when secret.
  std::size_t used = out.size();
  for (;;) {
    if (out.size() - used < 4096) out.resize(used + std::max<std::size_t>(used, 8192));
    const ssize_t n = ::read(file.get(), out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      out.resize(used);
      return os_error(code);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return ok();
}

}  // namespace

Result<FileDescriptor> create_file_exclusive(const std::string& path, std::uint32_t mode) {
  ZUVEK_TRY(FileDescriptor file, open_path(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, static_cast<mode_t>(mode)));
  if (auto moded = ensure_mode(file, mode); !moded) {
    // A failed creation leaves nothing behind: a stray empty file would pass for a held
    // lock or occupy a mail file's name.
    file.reset();
    (void)::unlink(path.c_str());
    return std::move(moded).error();
  }
  return file;
}

Result<FileDescriptor> create_unnamed_file(const std::string& dir, std::uint32_t mode) {
  // Linkable (no O_EXCL), so that it can be named once its bytes are on the disk.
  ZUVEK_TRY(FileDescriptor file, open_path(dir, O_WRONLY | O_TMPFILE, static_cast<mode_t>(mode)));
  ZUVEK_CHECK(ensure_mode(file, mode));
  return file;
}

Result<FileDescriptor> open_file_truncated(const std::string& path, std::uint32_t mode, Symlinks symlinks) {
  const int follow = symlinks == Symlinks::Refuse ? O_NOFOLLOW : 0;
  // Non-blocking, so a FIFO without a reader cannot hang the open (it fails with ENXIO, as
  // does a socket); every such file is refused alike.
  auto opened = open_path(path, O_WRONLY | O_CREAT | O_NONBLOCK | follow, static_cast<mode_t>(mode));
  if (!opened) {
    if (const auto* os = opened.error().os(); os && os->code == ENXIO) return os_error(EINVAL);
    return std::move(opened).error();
  }
  FileDescriptor file = std::move(*opened);
  // A device or pipe would take the bytes without storing them, or never take them.
  ZUVEK_CHECK(clear_nonblocking_if_regular(file));
  // The mode is set before the cut, so a file whose mode cannot be set keeps its bytes.
  ZUVEK_CHECK(ensure_mode(file, mode));
  if (::ftruncate(file.get(), 0) != 0) return last_os_error();
  return file;
}

Result<FileDescriptor> open_file_append(const std::string& path, std::uint32_t mode) {
  // O_NONBLOCK: a FIFO in the file's place is refused instead of waiting for a reader.
  ZUVEK_TRY(FileDescriptor file, open_path(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK,
                                           static_cast<mode_t>(mode)));
  ZUVEK_CHECK(clear_nonblocking_if_regular(file));
  ZUVEK_CHECK(ensure_mode(file, mode));
  return file;
}

Result<FileDescriptor> open_file_for_read(const std::string& path, Symlinks symlinks) {
  const int follow = symlinks == Symlinks::Refuse ? O_NOFOLLOW : 0;
  ZUVEK_TRY(FileDescriptor file, open_path(path, O_RDONLY | O_NONBLOCK | follow, 0));
  ZUVEK_CHECK(clear_nonblocking_if_regular(file));
  return file;
}

Result<SecretString> read_all_secret(const FileDescriptor& file) {
  SecretString out;
  ZUVEK_CHECK(read_into(file, out));
  return out;
}

Result<SecretString> read_secret_from(int descriptor, std::size_t first_size, std::size_t stop_at) {
  SecretString out;
  out.resize(std::max<std::size_t>(first_size, 1));
  std::size_t filled = 0;
  while (filled < stop_at) {
    if (filled == out.size()) out.resize(out.size() * 2);
    const std::size_t room = std::min(out.size(), stop_at) - filled;
    const ssize_t n = ::read(descriptor, out.data() + filled, room);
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

Result<std::string_view> read_sized_into(int descriptor, std::size_t reported_size, SecretString& buffer,
                                         std::size_t limit) {
  if (reported_size > limit) return os_error(EFBIG);
  // Room for one byte more than reported, and done once the reported size is in, so that a
  // file of that size ends in one read; a file that reports nothing is read to its end.
  const std::size_t past_limit = limit + 1;
  const std::size_t stop_at = reported_size == 0 ? past_limit : reported_size;
  if (buffer.size() < reported_size + 1) buffer.resize(reported_size + 1);
  std::size_t filled = 0;
  while (filled < stop_at) {
    if (filled == buffer.size()) buffer.resize(std::min(buffer.size() * 2, past_limit));
    const std::size_t room = std::min(buffer.size(), stop_at) - filled;
    const ssize_t n = ::read(descriptor, buffer.data() + filled, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) return os_error(EFBIG);
  return std::string_view(buffer.data(), filled);
}

Result<std::string_view> read_regular_into(const FileDescriptor& file, SecretString& buffer, std::size_t limit) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return last_os_error();
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(info.st_mode)) return os_error(EINVAL);
  return read_sized_into(file.get(), static_cast<std::size_t>(info.st_size), buffer, limit);
}

Result<std::string> read_all(const FileDescriptor& file) {
  std::string out;
  ZUVEK_CHECK(read_into(file, out));
  return out;
}

Result<SecretString> read_file_secret(const std::string& path, Symlinks symlinks) {
  ZUVEK_TRY(FileDescriptor file, open_file_for_read(path, symlinks));
  return read_all_secret(file);
}

Result<std::string> read_file(const std::string& path, Symlinks symlinks) {
  ZUVEK_TRY(FileDescriptor file, open_file_for_read(path, symlinks));
  return read_all(file);
}

Result<void> write_all(const FileDescriptor& file, std::string_view bytes) { return write_all_to(file.get(), bytes); }

Result<void> write_all_to(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (n == 0) return os_error(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

Result<void> sync_file(const FileDescriptor& file) {
  if (::fsync(file.get()) != 0) return last_os_error();
  return ok();
}

Result<void> sync_directory(const std::string& path) {
  ZUVEK_TRY(FileDescriptor dir, open_path(path, O_RDONLY | O_DIRECTORY, 0));
  if (::fsync(dir.get()) != 0) return last_os_error();
  return ok();
}

Result<FileOwner> file_owner(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return last_os_error();
  return FileOwner{info.st_uid, info.st_gid};
}

Result<void> set_file_owner(const FileDescriptor& file, FileOwner owner) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return last_os_error();
  if (info.st_uid == owner.user && info.st_gid == owner.group) return ok();
  if (::fchown(file.get(), owner.user, owner.group) != 0) return last_os_error();
  return ok();
}

Result<std::uint32_t> file_mode(const FileDescriptor& file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return last_os_error();
  return static_cast<std::uint32_t>(info.st_mode & 07777);
}

}  // namespace zuvek::platform
