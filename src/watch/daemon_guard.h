// Keeps wait and pop off a mailbox that a background daemon of the same identity polls
// already: a live recorded process refuses the run, a dead one's record is removed under the
// control lock. The daemon's own child finds its own pid in the record and passes.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "store/identity_state.h"

namespace zuvek::watch {

// config_path is the strictly resolved config path.
Result<void> check_daemon_exclusivity(const std::string& config_path,
                                      const std::optional<store::DaemonIdentityKey>& key);

}  // namespace zuvek::watch
