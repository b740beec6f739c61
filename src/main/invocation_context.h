// The invocation context: built once per run after help and version, it settles the config
// path, the identity selector and state, the inbox directory, the server and the wait time-out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/options.h"
#include "base/result.h"
#include "main/identity_selector.h"
#include "platform/socket_address.h"
#include "store/config_source.h"
#include "store/identity_state.h"
#include "store/inbox_ownership.h"

namespace zuvek::cli {

struct InvocationContext {
  std::optional<std::uint64_t> wait_timeout_secs;  // wait only; none means no limit
  std::optional<IdentitySelector> identity_selector;
  std::string config_path;  // absolute
  // Absolute; present exactly for pop, wait, inbox, reply, and daemon without an action or "start".
  std::optional<std::string> inbox_dir;
  // The inbox directory as given (option, environment or the default beside the config path),
  // unchanged, for messages that quote it; present exactly when inbox_dir is.
  std::optional<std::string> inbox_dir_given;
  store::IdentityFileState identity_state;  // auth: always Missing, the file is not read
  store::ConfigSource config_source = store::ConfigSource::Cwd;
  std::optional<store::InboxOwnership> inbox_ownership;  // present exactly when inbox_dir is
  std::vector<std::string> positionals;
  std::string server_text;  // host and port joined by ':'
  platform::SocketAddress server_addr;  // 0.0.0.0 with the port: the name is left to the HTTPS road
};

// Every step in order; the first failure is the run's error. The process-wide server host is
// replaced, and a binding command's empty unbound inbox gets its owner marker.
Result<InvocationContext> build_invocation_context(std::string_view command, ArgWords words, const EnvLookup& env);

}  // namespace zuvek::cli
