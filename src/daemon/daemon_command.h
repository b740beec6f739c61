// daemon start | stop | status: one background `wait --forever` per ready identity, its
// pid record and its log. Each action prints one compact JSON object and ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/options.h"
#include "base/result.h"
#include "daemon/daemon_files.h"

namespace zuvek::daemon {

// What every action works out first.
struct DaemonSetup {
  std::string config_path;  // strictly resolved
  std::string config_dir;
  std::optional<DaemonIdentityKey> key;
  DaemonFilePaths files;
  std::string lock_path;
  std::string inbox_dir;
};

Result<DaemonSetup> daemon_setup(std::string_view config_path, ArgWords words, const EnvLookup& env);

// The command: prints its result line, or returns the error with nothing printed.
Result<void> run_daemon_command(std::string_view config_path, std::string_view action, ArgWords words,
                                const EnvLookup& env);

// start (in its own file): the checks, the record, the background process and its result.
Result<void> start_daemon(const DaemonSetup& setup, ArgWords words, const EnvLookup& env);

// The result line: the members given, keys in byte order.
struct DaemonResult {
  std::string status;
  std::optional<std::string> config, email, inbox_dir, log;
  std::optional<std::uint32_t> pid;
};
Result<void> print_daemon_result(const DaemonResult& result);

// The full object of a daemon that runs: config, email, inbox_dir, log, pid and the status.
DaemonResult running_result(const DaemonSetup& setup, std::uint32_t pid, std::string status);

}  // namespace zuvek::daemon
