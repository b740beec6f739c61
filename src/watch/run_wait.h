// The one routine behind `wait`, `pop` and the forever loop: start-up (daemon exclusivity,
// account readiness, identity, inbox binding, banner, wake socket), then mailbox checks until
// mail is stored, the deadline passes, or an error ends the run.
#pragma once

#include "base/result.h"
#include "watch/wait_outcome.h"
#include "watch/wait_request.h"

namespace zuvek::watch {

// The outcome of a run that stored mail or reached its deadline after a successful check; the
// run's error otherwise. A stop signal ends it at the next safe point with the stop error
// (platform::stopped_error), or with its outcome when the batch was already acknowledged.
Result<WaitOutcome> run_wait(WaitRequest request);

}  // namespace zuvek::watch
