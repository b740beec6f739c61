// Process-wide signal settings.
#pragma once

namespace zuvek::platform {

// Ignores SIGPIPE for the whole process, so that a peer or child that hangs up makes a write
// fail with EPIPE instead of ending the program. Idempotent; children get the default back.
void ignore_sigpipe();

}  // namespace zuvek::platform
