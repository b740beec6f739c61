// A test body run in a pid namespace of its own, where process ids can be handed out on purpose.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace zuvek::testing {

namespace pid_namespace_detail {

inline constexpr int kSkipped = 77;

inline bool write_text(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

[[noreturn]] inline void skip(int report, const std::string& reason) {
  const std::string text = reason + ": " + std::strerror(errno);
  (void)!::write(report, text.data(), text.size());
  ::_exit(kSkipped);
}

// A user namespace first, where this user is root, when the system lets only root make the others.
inline void enter_namespaces(int report) {
  if (::unshare(CLONE_NEWPID | CLONE_NEWNS) == 0) return;
  if (errno != EPERM || ::geteuid() == 0) skip(report, "cannot make a pid namespace");
  const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
  if (::unshare(CLONE_NEWUSER) != 0) skip(report, "cannot make a user namespace for the pid namespace");
  if (!write_text("/proc/self/setgroups", "deny") || !write_text("/proc/self/uid_map", "0 " + uid + " 1") ||
      !write_text("/proc/self/gid_map", "0 " + gid + " 1"))
    skip(report, "cannot map this user into a user namespace");
  if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) skip(report, "cannot make a pid namespace");
}

// Pid 1 of the namespace: mounts its /proc, runs the body as pid 2 and, like a system's init,
// reaps every orphan at once. Its end ends whatever is left in the namespace.
template <typename Body>
[[noreturn]] void run_init(int report, Body body) {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    skip(report, "cannot make the mounts of a mount namespace private");
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    skip(report, "cannot mount /proc in a pid namespace");
  const pid_t child = ::fork();
  if (child < 0) skip(report, "cannot fork in a pid namespace");
  if (child == 0) {
    ::close(report);
    body();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : ::testing::Test::IsSkipped() ? kSkipped : 0);
  }
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended == child) ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    if (ended < 0 && errno != EINTR) ::_exit(1);
  }
}

}  // namespace pid_namespace_detail

// Runs body (gtest assertions allowed; their failures are printed from inside) as pid 2 of a
// new pid namespace with its own /proc. "" when the body passed; a failure is recorded here
// too. A reason to skip when no namespace can be made or the body skipped.
template <typename Body>
std::string run_in_pid_namespace(Body body) {
  using namespace pid_namespace_detail;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
  std::fflush(nullptr);
  const pid_t outer = ::fork();
  if (outer == 0) {
    ::close(report[0]);
    enter_namespaces(report[1]);
    const pid_t init = ::fork();
    if (init < 0) skip(report[1], "cannot fork into a pid namespace");
    if (init == 0) run_init(report[1], body);
    ::close(report[1]);
    int status = 0;
    while (::waitpid(init, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  }
  ::close(report[1]);
  int status = 0;
  while (outer > 0 && ::waitpid(outer, &status, 0) < 0 && errno == EINTR) {
  }
  std::string reason;
  char buffer[256];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
    reason.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  if (outer > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kSkipped)
    return reason.empty() ? "skipped in the pid namespace" : reason;
  EXPECT_TRUE(outer > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the body failed in its pid namespace (its failures are printed above)";
  return "";
}

// Makes id the next process id the namespace hands out, when it is free.
inline bool hand_out_next(std::uint32_t id) {
  return pid_namespace_detail::write_text("/proc/sys/kernel/ns_last_pid", std::to_string(id - 1));
}

}  // namespace zuvek::testing
