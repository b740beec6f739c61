// WaitRequest: everything the waiting routine needs, filled once by the front for wait, pop
// and the foreground daemon loop, and moved into the routine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/secret.h"
#include "platform/clock.h"
#include "platform/socket_address.h"
#include "store/config_source.h"

namespace zuvek::watch {

struct WaitRequest {
  std::optional<std::uint64_t> timeout_secs;  // measured from started_at; none: no limit (pop: 0)
  std::optional<std::string> inbox_dir;       // always the context's absolute inbox directory
  std::optional<std::string> webhook_url;     // trimmed, never blank
  std::optional<SecretString> webhook_token;  // unchanged, may be empty
  std::optional<std::string> exec_command;    // trimmed, never blank
  platform::Instant started_at;               // the run start instant (monotonic)
  platform::SocketAddress server_addr;        // unspecified: resolution left to the HTTPS road
  std::string config_path;
  std::string server_text;  // host and port joined by ':'; never empty
  bool forever = false;
  bool sink_only = false;  // forever without a webhook or hook: mail is only stored
  bool pop_mode = false;   // the saved messages are returned for the caller to print
  bool announce = false;   // write the start-up banner to standard error
  std::optional<store::ConfigSource> config_source;
};

}  // namespace zuvek::watch
