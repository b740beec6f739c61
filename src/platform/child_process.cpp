#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/env.h"
#include "platform/os_error.h"
#include "platform/signals.h"
#include "platform/stop_signal.h"

extern char** environ;

namespace zuvek::platform {
namespace {

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

struct Pipe {
  FileDescriptor read_end, write_end;
};

Result<Pipe> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return last_os_error();
  return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

void set_nonblocking(const FileDescriptor& fd) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
}

// Arranges one of the child's standard streams; `kept` receives this side of a pipe, and the
// child's side is held in `child_end` until the spawn has happened.
Result<void> arrange(SpawnSetup& setup, ChildStdio mode, int target, FileDescriptor& kept, FileDescriptor& child_end,
                     int given = -1) {
  if (mode == ChildStdio::inherit) return ok();
  if (mode == ChildStdio::descriptor) {
    if (given < 0) return os_error(EBADF);
    if (int code = posix_spawn_file_actions_adddup2(&setup.actions, given, target)) return os_error(code);
    return ok();
  }
  if (mode == ChildStdio::null) {
    const int flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    if (int code = posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", flags, 0)) return os_error(code);
    return ok();
  }
  ZUVEK_TRY(Pipe pipe, make_pipe());
  const bool child_reads = target == STDIN_FILENO;
  child_end = std::move(child_reads ? pipe.read_end : pipe.write_end);
  kept = std::move(child_reads ? pipe.write_end : pipe.read_end);
  set_nonblocking(kept);
  if (int code = posix_spawn_file_actions_adddup2(&setup.actions, child_end.get(), target)) return os_error(code);
  return ok();
}

ExitStatus decode(const siginfo_t& info) {
  ExitStatus status;
  if (info.si_code == CLD_EXITED) {
    status.code = info.si_status;
  } else {
    status.signal = info.si_status;  // killed, or dumped core
  }
  return status;
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const SpawnRequest& request) {
  ignore_sigpipe();
  SpawnSetup setup;
  ChildProcess child;
  FileDescriptor child_in, child_out, child_err;
  ZUVEK_CHECK(arrange(setup, request.input, STDIN_FILENO, child.input_, child_in));
  ZUVEK_CHECK(arrange(setup, request.output, STDOUT_FILENO, child.output_, child_out, request.output_descriptor));
  ZUVEK_CHECK(arrange(setup, request.error, STDERR_FILENO, child.error_, child_err, request.error_descriptor));
  // Close-on-exec covers only what this program opened with it: a descriptor inherited from
  // our own parent, or opened by a library, must not reach a hook or the daemon either.
  if (int code = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1)) return os_error(code);
  if (request.working_directory) {
    if (int code = posix_spawn_file_actions_addchdir_np(&setup.actions, request.working_directory->c_str()))
      return os_error(code);
  }

  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&setup.attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&setup.attributes, &signals);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (request.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&setup.attributes, 0);
  }
  if (request.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&setup.attributes, flags);

  std::vector<char*> argv;
  for (const std::string& word : request.arguments) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (request.environment) {
    for (const SecretString& entry : *request.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  const int code = ::posix_spawn(&pid, request.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                 request.environment ? envp.data() : environ);
  if (code != 0) return os_error(code);
  // The child set its group before it ran the program; setting it here too means no signal sent
  // to the group after spawn returns can miss the child, however the spawn was carried out. It
  // fails once the child has run the program (EACCES), having done its part by then.
  if (request.own_process_group && !request.new_session) (void)::setpgid(pid, pid);
  child.pid_ = pid;
  child.group_ = request.own_process_group || request.new_session;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(other.group_),
      status_(other.status_),
      reaped_(other.reaped_),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      error_(std::move(other.error_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !reaped_) {
      if (!status_) kill();
      (void)wait();
    }
    pid_ = std::exchange(other.pid_, -1);
    group_ = other.group_;
    status_ = other.status_;
    reaped_ = other.reaped_;
    input_ = std::move(other.input_);
    output_ = std::move(other.output_);
    error_ = std::move(other.error_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    if (!status_) kill();
    (void)wait();
  }
}

// Until the child is reaped its id is still its own, and so is its group's.
void ChildProcess::kill() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(group_ ? -pid_ : pid_, SIGKILL);
}

Result<void> ChildProcess::terminate() {
  if (pid_ <= 0 || reaped_) return ok();
  if (::kill(group_ ? -pid_ : pid_, SIGKILL) == 0 || errno == ESRCH) return ok();
  return last_os_error();
}

void ChildProcess::ask_to_end() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(group_ ? -pid_ : pid_, SIGTERM);
}

Result<std::optional<ExitStatus>> ChildProcess::wait_until(const std::optional<Deadline>& deadline, Reap reap) {
  // The process descriptor turns readable when the child ends; without one, look again often.
  const FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  constexpr int kLookAgainMs = 20;
  for (;;) {
    ZUVEK_TRY(std::optional<ExitStatus> status, look(reap));
    if (status) return status;
    const StopWatch stop = stop_watch();
    if (stop.ends_wait) return stopped_error();
    const std::optional<Deadline> bound = stop.bound(deadline);
    if (bound && bound->passed()) {
      if (deadline && deadline->passed()) return std::optional<ExitStatus>();
      continue;
    }
    pollfd entries[2];
    nfds_t count = 0;
    if (ended.valid()) entries[count++] = {ended.get(), POLLIN, 0};
    if (stop.descriptor >= 0) entries[count++] = {stop.descriptor, POLLIN, 0};
    int timeout = bound ? bound->poll_timeout() : -1;
    if (!ended.valid()) timeout = timeout < 0 ? kLookAgainMs : std::min(timeout, kLookAgainMs);
    if (::poll(entries, count, timeout) < 0 && errno != EINTR) return last_os_error();
  }
}

Result<ExitStatus> ChildProcess::wait() {
  if (reaped_) return *status_;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) != 0) {
    if (errno != EINTR) return last_os_error();
  }
  status_ = decode(info);
  reaped_ = true;
  return *status_;
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() { return look(Reap::now); }

Result<std::optional<ExitStatus>> ChildProcess::look(Reap reap) {
  if (reaped_ || (status_ && reap == Reap::later)) return status_;
  if (status_) {
    ZUVEK_TRY(ExitStatus ended, wait());  // a zombie: reaped at once
    return std::optional<ExitStatus>(ended);
  }
  siginfo_t info{};
  const int options = WEXITED | WNOHANG | (reap == Reap::later ? WNOWAIT : 0);
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, options) != 0) {
    if (errno != EINTR) return last_os_error();
  }
  if (info.si_pid == 0) return std::optional<ExitStatus>();  // still running
  status_ = decode(info);
  reaped_ = reap == Reap::now;
  return status_;
}

std::optional<std::string> find_program_on_path(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const std::optional<std::string> path = env_raw("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = *path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // A relative entry would make the program depend on the working directory.
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace zuvek::platform
