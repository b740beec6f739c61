#include "platform/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/deadline.h"
#include "platform/io_error.h"
#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

volatile std::sig_atomic_t g_signal = 0;
int g_pipe[2] = {-1, -1};
int g_interrupt_scopes = 0;
int g_grace_scopes = 0;
std::uint64_t g_grace_ms = 0;
std::optional<Deadline> g_grace_end;

extern "C" void on_stop_signal(int sig) {
  if (g_signal != 0) ::_exit(128 + sig);
  g_signal = sig;
  const int saved = errno;
  const char byte = 1;
  (void)!::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void install_stop_handlers() {
  if (g_pipe[0] >= 0) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;  // the default dispositions stay: a signal then ends the run at once
  }
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGINT);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int stop_signal_received() { return g_signal; }

StopInterrupts::StopInterrupts() { ++g_interrupt_scopes; }
StopInterrupts::~StopInterrupts() { --g_interrupt_scopes; }

StopGrace::StopGrace(std::uint64_t grace_ms) {
  if (g_grace_scopes++ == 0) g_grace_ms = grace_ms;
}
StopGrace::~StopGrace() {
  if (--g_grace_scopes == 0) g_grace_end.reset();
}

StopWatch stop_watch() {
  if (g_pipe[0] < 0) return {};
  if (g_grace_scopes > 0) {
    if (g_signal == 0) return {g_pipe[0], false, std::nullopt};
    // Counted from the moment a wait first saw the stop: the handler cannot read the clock safely.
    if (!g_grace_end) g_grace_end = Deadline::after_ms(g_grace_ms);
    return {-1, g_grace_end->passed(), g_grace_end};
  }
  if (g_interrupt_scopes > 0) return {g_pipe[0], g_signal != 0, std::nullopt};
  return {};
}

Error stopped_error() { return io_error(kInterrupted, "stopped by signal"); }

Result<void> sleep_unless_stopped(std::uint64_t ms) {
  const Deadline deadline = Deadline::after_ms(ms);
  for (;;) {
    const StopWatch watch = stop_watch();
    if (watch.ends_wait) return stopped_error();
    pollfd entry{watch.descriptor, POLLIN, 0};
    const int n = ::poll(&entry, watch.descriptor >= 0 ? 1 : 0, watch.bound(deadline).poll_timeout());
    if (n > 0) continue;  // the stop: judged at the top
    if (n == 0 && deadline.passed()) return ok();
    if (n < 0 && errno != EINTR) return last_os_error();
  }
}

}  // namespace zuvek::platform
