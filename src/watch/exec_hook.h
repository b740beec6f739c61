// The --exec hook: the user's command run once per stored message by /bin/sh -c, with the
// event in its environment, waited for without a time limit unless a stop signal arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/secret.h"
#include "platform/child_process.h"
#include "watch/mail_delivery.h"
#include "watch/mail_event.h"

namespace zuvek::watch {

// The 19 variables set for the hook, in their order; envelope_json is signed by the caller.
std::vector<std::pair<std::string, SecretString>> hook_variables(const DeliveryRun& run,
                                                                 const MailEvent& event,
                                                                 std::string_view envelope_json,
                                                                 std::string_view signature);

// The exit code a hook's end is reported with: its code, or 128 plus the signal that ended it.
std::int32_t hook_exit_code(const platform::ExitStatus& status);

// The dead letter's status of an exit code: clamped to 1..999 (signed comparison).
std::uint16_t clamp_hook_status(std::int32_t code);

// Runs the hook for the event. On failure the two error lines are written to standard error
// and a dead letter is appended. A stop signal while it runs sends it SIGTERM at once and
// SIGKILL 2 s later, to its whole process group unless standard input is a terminal; its end
// then counts as cut short, unless it exited with status 0 within those 2 s.
TargetEnd run_exec_hook(const DeliveryRun& run, std::string_view command, const MailEvent& event);

}  // namespace zuvek::watch
