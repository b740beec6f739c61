// The front's share of wait, pop and the foreground daemon loop: the wait request filled from
// the words, the environment and the context, and what is printed after the wait.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "watch/wait_request.h"

namespace zuvek::cli {

struct Run;

// What the front keeps for the output step; the record goes to the waiting routine.
struct WaitPlan {
  watch::WaitRequest request;
  bool once = false;
  bool handoff_json = false;
  bool delivery_or_test = false;
};

// wait, and daemon without an action (forever forced on).
Result<WaitPlan> plan_wait(const Run& run);

// pop: a zero time-out, no delivery targets, no banner.
WaitPlan plan_pop(const Run& run);

Result<void> run_wait_command(const Run& run);
Result<void> run_pop_command(const Run& run);

}  // namespace zuvek::cli
