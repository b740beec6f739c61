// Whether the process a pid record names is this identity's daemon: alive, then inspected
// through a pidfd taken first, so that a reused id never leads to a stranger. A check that
// cannot prove ownership refuses and leaves the record and the process alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "daemon/pid_record.h"
#include "platform/process_handle.h"

namespace zuvek::daemon {

// True when the last segment of the path (after the last '/') is exactly "zuvek".
bool is_self_executable_name(std::string_view path);

// The argument words of a process (word 0, the program, is not looked at) against the daemon's
// `wait --forever --config PATH --identity EMAIL ...`; the reason when they do not match.
std::optional<std::string> check_daemon_arguments(const std::vector<std::string>& words,
                                                  std::string_view expected_config, std::string_view expected_email);

// The process pid as this identity's daemon: the handle to it, or the reason it is not.
Result<platform::ProcessHandle> inspect_daemon_process(std::uint32_t pid, std::string_view expected_config,
                                                       std::string_view expected_email);

// None when the recorded process no longer runs; the handle when it runs and is verified;
// otherwise the refusal ("... left untouched for manual inspection" and the like).
Result<std::optional<platform::ProcessHandle>> check_daemon_ownership(const LoadedDaemonRecord& record,
                                                                      std::string_view config_path,
                                                                      const std::optional<std::string>& email);

}  // namespace zuvek::daemon
