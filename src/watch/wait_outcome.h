// What a wait run that did not fail hands the front: the messages it saved and where the run's
// files are; and what the front makes of it for `wait`: the handoff notice that tells the
// calling agent the run has ended and how to re-arm it, alone or inside the JSON report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.h"
#include "crypto/payload.h"

namespace zuvek::watch {

struct SavedMessage {
  crypto::CleartextMailPayload payload;
  std::string path;  // absolute path of its mail file
};

struct WaitOutcome {
  std::string inbox_dir;  // absolute
  std::vector<SavedMessage> saved;
  std::optional<std::string> email;
  std::optional<std::string> config_path;  // absolute
  std::optional<std::string_view> config_source;  // "flag", "env" or "cwd"
};

// The kept failure text, else "wait deadline expired without a successful mailbox check".
std::string deadline_error_or_default(const std::optional<std::string>& kept_failure_text);

struct RearmPlan {
  bool preserve_handoff_json = false;
  bool requires_host_invocation = false;
  std::optional<std::vector<std::string>> relaunch_argv;
};

struct WaitHandoff {
  std::string status;   // "received" or "timeout"
  std::string trigger;  // "wait_once" or "wait_timeout"
  std::optional<std::uint64_t> timeout_secs;
  std::optional<std::string> email;
  std::optional<std::string> config_path;
  std::optional<std::string> config_source;
  std::uint64_t saved_count = 0;
  std::string inbox_dir;
  std::vector<std::string> saved_files;
  RearmPlan rearm;
  std::string notice;
};

struct HandoffFlags {
  bool once = false;  // --once, or a --timeout of exactly "0"
  std::optional<std::uint64_t> timeout_secs;
  bool handoff_json = false;
  std::optional<std::string> server_text;
  bool sink_only = false;
  bool host_invocation = false;  // a webhook, token or hook was given, or a test override is set
};

WaitHandoff format_wait_handoff(const WaitOutcome& outcome, const HandoffFlags& flags);

// The saved payloads as one compact JSON array ("[]" when none): pop's output.
SecretString saved_payloads_json(const std::vector<SavedMessage>& saved);

// {"schema_version":..,"messages":[payloads],"handoff":{..}} in compact form (it holds the bodies).
SecretString serialize_handoff_report(std::string_view schema_version, const std::vector<SavedMessage>& saved,
                                     const WaitHandoff& handoff);

}  // namespace zuvek::watch
