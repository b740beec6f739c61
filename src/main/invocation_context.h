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

namespace zuvek::cli {

struct InvocationContext {
  std::optional<std::uint64_t> wait_timeout_secs;  // wait only; none means no limit
  std::optional<IdentitySelector> identity_selector;
  std::vector<std::string> positionals;
  std::string server_text;  // host and port joined by ':'
};

// Every step in order; the first failure is the run's error.
Result<InvocationContext> build_invocation_context(std::string_view command, ArgWords words, const EnvLookup& env);

}  // namespace zuvek::cli
