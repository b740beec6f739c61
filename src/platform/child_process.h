// ChildProcess: a started program that this process owns. It is started with posix_spawn,
// default signal dispositions, an empty signal mask and only descriptors 0 to 2 (every other
// descriptor of this process is closed in the child). An owner that goes away with the child
// still running kills it and reaps it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secret.h"
#include "platform/deadline.h"
#include "platform/file_descriptor.h"

namespace zuvek::platform {

// descriptor: the stream is a descriptor of this process, given in SpawnRequest (the child
// gets its own copy; the caller keeps and closes the original).
enum class ChildStdio { inherit, null, pipe, descriptor };

struct SpawnRequest {
  std::string program;                 // the path to execute (absolute; no PATH search here)
  std::vector<std::string> arguments;  // argv, argv[0] first
  // "NAME=value" entries; none: this process's own environment.
  std::optional<std::vector<SecretString>> environment;
  std::optional<std::string> working_directory;
  ChildStdio input = ChildStdio::null;
  ChildStdio output = ChildStdio::inherit;
  ChildStdio error = ChildStdio::inherit;
  int output_descriptor = -1;  // for output == descriptor
  int error_descriptor = -1;   // for error == descriptor
  // The child leads a new process group (to end it with its children), set in the child before
  // it runs the program and again by this process, so that the group exists once spawn returns.
  bool own_process_group = false;
  bool new_session = false;        // the child starts a new session (detached from the terminal)
};

// How a wait leaves a child that has ended: reaped, or unreaped (a zombie) until wait() or
// try_wait() reaps it. Unreaped, its id, and the id of the group it leads, cannot pass to another
// process: kill() and ask_to_end() still reach what is left of its group, and no stranger.
enum class Reap { now, later };

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
  bool success() const { return code == 0; }
};

class ChildProcess {
 public:
  static Result<ChildProcess> spawn(const SpawnRequest& request);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  int pid() const { return pid_; }
  // This side of the pipes (invalid when that stream was not a pipe); reset one to close it.
  FileDescriptor& input() { return input_; }
  FileDescriptor& output() { return output_; }
  FileDescriptor& error() { return error_; }

  // Gives the child up: it keeps running and is neither killed nor waited for by this owner
  // (a background process that outlives this one).
  void release() { pid_ = -1; }

  // Sends SIGKILL to the child (to its whole group with own_process_group). Nothing once reaped.
  void kill();
  // kill(), reporting the system's refusal; a child that has ended already is no failure.
  Result<void> terminate();
  // Sends SIGTERM (to the whole group with own_process_group), asking the child to end. Nothing
  // once reaped.
  void ask_to_end();
  // Waits for the child to end and reaps it.
  Result<ExitStatus> wait();
  // Waits for the child to end, bounded by a deadline (none: no bound): none when it passed
  // first. Fails with stopped_error() when a watched stop signal arrives first (see
  // stop_signal.h). With Reap::later an ended child is left unreaped.
  Result<std::optional<ExitStatus>> wait_until(const std::optional<Deadline>& deadline, Reap reap = Reap::now);
  // The exit status when the child has ended (and reaps it), none while it runs.
  Result<std::optional<ExitStatus>> try_wait();

 private:
  ChildProcess() = default;
  // Looks whether the child has ended (without blocking), reaping it with Reap::now.
  Result<std::optional<ExitStatus>> look(Reap reap);
  int pid_ = -1;
  bool group_ = false;
  std::optional<ExitStatus> status_;  // once the child's end is known
  bool reaped_ = false;
  FileDescriptor input_, output_, error_;
};

// The absolute path of an executable file named name in an absolute directory of PATH
// (relative and empty entries are skipped); none when there is none.
std::optional<std::string> find_program_on_path(std::string_view name);

}  // namespace zuvek::platform
