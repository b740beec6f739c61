// The processes of a process group or a session, as /proc lists them. A member that has ended
// but is not yet reaped (a zombie) counts as gone: how soon its parent, often the system's
// init, reaps it is no concern of ours.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "platform/deadline.h"

namespace zuvek::platform {

class ProcessHandle;

enum class Membership { group, session };

// The ids of the live members of the process group or session with this id. A process this
// user may not inspect is not listed. Fails with the operating system's error.
Result<std::vector<std::uint32_t>> live_members(Membership kind, std::uint32_t id);

// SIGKILL to every live member of the session the leader leads or led (its id is the
// leader's), again for members that appear meanwhile, until none is left (true) or the
// deadline passes (false). Each signal goes through a pidfd to a process seen in the session
// after the pidfd was opened, so a reused id is never signalled. Once another process has the
// leader's id, the session is over (true): that process, and a session it may lead under the
// same id, are left alone. Fails with the operating system's error, also when a member
// refuses the signal.
Result<bool> kill_session_members(const ProcessHandle& leader, const Deadline& deadline);

}  // namespace zuvek::platform
