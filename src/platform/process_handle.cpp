#include "platform/process_handle.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/files.h"
#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

Result<std::optional<std::string>> read_link(const std::string& path) {
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) {
      // Another user's process, a kernel thread or a process that ended: nothing to show.
      if (errno == EACCES || errno == EPERM || errno == ENOENT || errno == ESRCH) return std::optional<std::string>();
      return last_os_error();
    }
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return std::optional<std::string>(std::move(target));
    }
    target.resize(target.size() * 2);
  }
}

std::vector<std::string> split_at_nul(std::string_view bytes) {
  std::vector<std::string> words;
  while (!bytes.empty()) {
    const std::size_t nul = bytes.find('\0');
    words.emplace_back(bytes.substr(0, nul));
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }
  return words;
}

}  // namespace

std::string strip_deleted_suffix(std::string path) {
  if (path.ends_with(kDeletedSuffix)) path.resize(path.size() - kDeletedSuffix.size());
  return path;
}

Result<std::optional<ProcessHandle>> ProcessHandle::open(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return os_error(EINVAL);
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u);
  if (fd < 0) {
    if (errno == ESRCH) return std::optional<ProcessHandle>();
    return last_os_error();
  }
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return std::optional<ProcessHandle>(ProcessHandle(FileDescriptor(static_cast<int>(fd)), pid));
}

Result<bool> ProcessHandle::ended() const { return wait_end(Deadline(monotonic_now())); }

Result<bool> ProcessHandle::reaped() const {
  // Signal 0 reaches a zombie too; only a reaped process is no longer there to be reached.
  if (::syscall(SYS_pidfd_send_signal, fd_.get(), 0, nullptr, 0u) == 0 || errno == EPERM) return false;
  if (errno == ESRCH) return true;
  return last_os_error();
}

Result<bool> ProcessHandle::wait_end(const Deadline& deadline) const {
  for (;;) {
    pollfd entry{fd_.get(), POLLIN, 0};
    const int n = ::poll(&entry, 1, deadline.poll_timeout());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (n > 0) return true;
    if (deadline.passed()) return false;
  }
}

Result<std::optional<ProcessImage>> ProcessHandle::image() const {
  const std::string dir = "/proc/" + std::to_string(pid_);
  ProcessImage image;
  ZUVEK_TRY(image.executable, read_link(dir + "/exe"));
  if (image.executable) image.executable = strip_deleted_suffix(std::move(*image.executable));
  Result<std::string> cmdline = read_file(dir + "/cmdline");
  if (cmdline) {
    image.arguments = split_at_nul(*cmdline);
  } else if (const OsFailure* os = cmdline.error().os(); !os || (os->code != ENOENT && os->code != ESRCH)) {
    return std::move(cmdline).error();
  }
  // Read before the check: while the process still runs, its id is not anyone else's.
  ZUVEK_TRY(bool gone, ended());
  if (gone) return std::optional<ProcessImage>();
  return std::optional<ProcessImage>(std::move(image));
}

Result<void> ProcessHandle::signal_group(int signal) const {
  ZUVEK_TRY(bool gone, ended());
  if (gone) return ok();
  const pid_t pid = static_cast<pid_t>(pid_);
  // A group of our id exists only while this process or a member of its group lives, so with
  // the leader alive the id cannot name a stranger's group.
  if (::getpgid(pid) == pid) {
    if (::kill(-pid, signal) == 0 || errno == ESRCH) return ok();
    return last_os_error();
  }
  if (::syscall(SYS_pidfd_send_signal, fd_.get(), signal, nullptr, 0u) == 0 || errno == ESRCH) return ok();
  return last_os_error();
}

Result<void> ProcessHandle::terminate_group() const { return signal_group(SIGTERM); }
Result<void> ProcessHandle::kill_group() const { return signal_group(SIGKILL); }

Result<void> ProcessHandle::kill() const {
  if (::syscall(SYS_pidfd_send_signal, fd_.get(), SIGKILL, nullptr, 0u) == 0 || errno == ESRCH) return ok();
  return last_os_error();
}

Result<bool> ProcessHandle::leads_session() const {
  const pid_t pid = static_cast<pid_t>(pid_);
  const pid_t session = ::getsid(pid);
  if (session < 0 && errno != ESRCH) return last_os_error();
  // Asked after the answer: while the process still runs, its id is not anyone else's.
  ZUVEK_TRY(bool gone, ended());
  return !gone && session == pid;
}

Result<std::string> own_executable_path() {
  ZUVEK_TRY(std::optional<std::string> path, read_link(kOwnExecutable));
  if (!path) return os_error(ENOENT);
  return strip_deleted_suffix(std::move(*path));
}

}  // namespace zuvek::platform
