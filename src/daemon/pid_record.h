// The daemon's pid record: which process serves an identity in the background. One compact
// JSON object (pid, email, mailbox_id, config_path), or the bare pid of older builds. Reading
// takes no lock; writers and removers hold the control lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "daemon/daemon_files.h"

namespace zuvek::daemon {

struct DaemonPidRecord {
  std::uint32_t pid = 0;
  std::string email;
  std::uint64_t mailbox_id = 0;
  std::string config_path;
  friend bool operator==(const DaemonPidRecord&, const DaemonPidRecord&) = default;
};

// A record as loaded, for the liveness, ownership and removal checks.
struct LoadedDaemonRecord {
  std::string path;       // the pid file it came from
  std::string bytes;      // the file exactly as read; a removal compares against it
  std::uint32_t pid = 0;  // never 0
  bool legacy = false;    // a bare pid, which names no mailbox
  friend bool operator==(const LoadedDaemonRecord&, const LoadedDaemonRecord&) = default;
};

// Compact JSON in field order, no line end.
std::string serialize_daemon_pid_record(const DaemonPidRecord& record);

// Object (members in any order, others ignored, none repeated or missing) or array of the four
// values; surrounding white space allowed. The reader's error otherwise.
Result<DaemonPidRecord> parse_daemon_pid_record(std::string_view text);

// A bare pid: optional '+', decimal digits, 1 to 4294967295.
std::optional<std::uint32_t> parse_legacy_pid(std::string_view text);

// The record at pid_path: none when the file is missing or blank, or (not strict) names
// another mailbox; a bare pid only with allow_legacy. Fails with "failed to read daemon pid
// file '{}': {}", "corrupted daemon pid record '{}': ...", "daemon pid record '{}' belongs to
// '{}' (mailbox_id={}), not the active identity" or "corrupted or unrecognized daemon pid file '{}'".
Result<std::optional<LoadedDaemonRecord>> read_daemon_pid_record(const std::string& pid_path,
                                                                 const std::optional<DaemonIdentityKey>& key,
                                                                 bool allow_legacy, bool strict);

// The identity's record: the primary pid file (strict; a bare pid only without a key), else
// the legacy "daemon.pid" when the identity has one (lenient, bare pid allowed).
Result<std::optional<LoadedDaemonRecord>> load_daemon_record(std::string_view config_path,
                                                             const std::optional<DaemonIdentityKey>& key);

}  // namespace zuvek::daemon
