// Runs the one command of the run, selected by its word from one static table, and prints
// what the front prints for it.
#pragma once

#include <string_view>

#include "base/options.h"
#include "base/result.h"
#include "main/invocation_context.h"
#include "platform/clock.h"

namespace zuvek::cli {

// What a command gets from the run.
struct Run {
  ArgWords words;
  std::string_view command;
  const InvocationContext& context;
  platform::Instant started_at;  // the run start instant, taken after help and version
  const EnvLookup& env;
};

Result<void> dispatch(const Run& run);

}  // namespace zuvek::cli
