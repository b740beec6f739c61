// ProcessHandle: a pidfd on a process that need not be our child. Everything asked through it
// concerns that very process: once it has ended its id may be reused, but the handle then
// only reports the end and signals nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/deadline.h"
#include "platform/file_descriptor.h"

namespace zuvek::platform {

// What /proc shows of a process: its executable (a " (deleted)" suffix after an upgrade
// removed; none when the system shows none, as for another user's process or a kernel
// thread) and its argument words split at NUL (empty for a zombie or a kernel thread).
struct ProcessImage {
  std::optional<std::string> executable;
  std::vector<std::string> arguments;
};

class ProcessHandle {
 public:
  // A handle on process pid; none when no such process exists (ESRCH). Other failures (the
  // system refusing pidfds, pid out of range) are the operating system's error.
  static Result<std::optional<ProcessHandle>> open(std::uint32_t pid);

  std::uint32_t pid() const { return pid_; }

  // True once the process has ended (a zombie counts as ended).
  Result<bool> ended() const;
  // True once it has also been reaped: only then may its id name another process.
  Result<bool> reaped() const;
  // Waits until the process ends or the deadline passes; true when it ended.
  Result<bool> wait_end(const Deadline& deadline) const;

  // The executable and the argument words; none when the process ended meanwhile, so what
  // is returned was read from this process and not from a later one with the same id.
  Result<std::optional<ProcessImage>> image() const;

  // SIGTERM or SIGKILL to the process group this process leads, sent only while it lives
  // and leads its group; to the process alone (through the pidfd) when it leads none. A
  // process that has ended is no failure: nothing is sent.
  Result<void> terminate_group() const;
  Result<void> kill_group() const;
  // SIGKILL to this process alone; nothing once it has ended.
  Result<void> kill() const;

  // True while the process lives and leads a session of its own (the session's id is its id).
  Result<bool> leads_session() const;

 private:
  ProcessHandle(FileDescriptor fd, std::uint32_t pid) : fd_(std::move(fd)), pid_(pid) {}
  Result<void> signal_group(int signal) const;
  FileDescriptor fd_;
  std::uint32_t pid_ = 0;
};

// The path of this program's own executable (" (deleted)" removed), from /proc/self/exe.
Result<std::string> own_executable_path();

// The name that always starts this very program, even after its file was replaced.
inline constexpr const char* kOwnExecutable = "/proc/self/exe";

// The text of a readlink of /proc/PID/exe with the suffix the system adds for a deleted file removed.
std::string strip_deleted_suffix(std::string path);

}  // namespace zuvek::platform
