// Stopping a long run at a safe point: SIGTERM and SIGINT set a flag and wake a self-pipe
// instead of ending the process, and the waits of this layer watch that pipe while a
// StopInterrupts lives (writes to a shared pipe, std_streams.h, always). A second signal
// ends the process at once with 128 + its number.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "platform/deadline.h"

namespace zuvek::platform {

inline constexpr std::string_view kInterrupted = "Interrupted";

// Installs the handlers (once; later calls do nothing). Children get the default back.
void install_stop_handlers();

// The first stop signal received (SIGTERM or SIGINT), 0 while none arrived.
int stop_signal_received();

// While one lives, descriptor waits (wait_ready), child exchanges and sleep_unless_stopped
// end early once a stop signal has arrived, failing with stopped_error(). Waits that must
// finish (locks) run outside of one; the acknowledgement runs within a StopGrace.
class StopInterrupts {
 public:
  StopInterrupts();
  ~StopInterrupts();
  StopInterrupts(const StopInterrupts&) = delete;
  StopInterrupts& operator=(const StopInterrupts&) = delete;
};

// While one lives, a stop signal does not end the waits of this layer at once: they go on for
// grace_ms after they first see it, then fail with stopped_error(). It takes precedence over a
// StopInterrupts (an exchange that must get its one last chance, such as the acknowledgement).
class StopGrace {
 public:
  explicit StopGrace(std::uint64_t grace_ms);
  ~StopGrace();
  StopGrace(const StopGrace&) = delete;
  StopGrace& operator=(const StopGrace&) = delete;
};

// What a wait of this layer keeps an eye on, asked again at every round of the wait: the
// descriptor to poll along with its own (-1 for none; it turns readable when a stop arrives),
// whether a stop ends the wait now, and the cut-off of a grace under way.
struct StopWatch {
  int descriptor = -1;
  bool ends_wait = false;  // the wait fails with stopped_error()
  std::optional<Deadline> cut_off;
  // The earlier of the wait's own deadline and the cut-off.
  Deadline bound(const Deadline& own) const { return cut_off ? Deadline::earliest(own, *cut_off) : own; }
  // The same for a wait that may have no deadline of its own (none: no bound at all).
  std::optional<Deadline> bound(const std::optional<Deadline>& own) const {
    if (!cut_off) return own;
    return own ? bound(*own) : *cut_off;
  }
};
StopWatch stop_watch();

// The I/O error of kind Interrupted that a stopped wait returns.
Error stopped_error();

// Sleeps ms milliseconds; stopped_error() when a watched stop signal arrives first.
Result<void> sleep_unless_stopped(std::uint64_t ms);

}  // namespace zuvek::platform
