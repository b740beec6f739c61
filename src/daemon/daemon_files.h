// Where the background daemon of one identity keeps its files: the control lock, the pid
// record and the log, beside the config file, named by a tag of the ready identity (fixed
// names without one). Only names are computed here; nothing touches the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/identity_state.h"

namespace zuvek::daemon {

using store::DaemonIdentityKey;

struct DaemonFilePaths {
  std::string pid_path;
  std::string log_path;
  // "daemon.pid" of older builds, only for a ready identity whose config file is "identity.json".
  std::optional<std::string> legacy_pid_path;
};

// The first 16 hex digits of SHA-256 over the trimmed, ASCII-lowercased email, one NUL byte
// and the mailbox id in decimal.
std::string daemon_file_tag(std::string_view email, std::uint64_t mailbox_id);

// "daemon-{tag}.lock", else "daemon.lock", in the config directory.
std::string daemon_lock_path(std::string_view config_path, const std::optional<DaemonIdentityKey>& key);

// "daemon-{tag}.pid" and "daemon-{tag}.log", else "daemon.pid" and "daemon.log".
DaemonFilePaths daemon_pid_and_log_paths(std::string_view config_path, const std::optional<DaemonIdentityKey>& key);

}  // namespace zuvek::daemon
