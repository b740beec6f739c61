// Talking to a started child through its pipes: one poll loop writes its standard input and
// reads its standard output and error together, so that no pipe can fill up and stall it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"
#include "platform/child_process.h"
#include "platform/deadline.h"

namespace zuvek::platform {

struct ChildOutputLimits {
  std::size_t max_output = static_cast<std::size_t>(-1);  // per stream, in bytes
  std::optional<Deadline> deadline;
};

enum class ChildOutputEnd {
  closed,          // both output streams reached their end
  output_too_big,  // a stream passed max_output (it holds the bytes read so far)
  deadline,        // the deadline passed first
};

struct ChildOutput {
  SecretString output;  // it may carry a reply that holds a token
  std::string error;
  ChildOutputEnd end = ChildOutputEnd::closed;
};

// Writes `input` to the child's input pipe (when it has one) and closes it; a child that stops
// reading early is not an error. Reads the output and error pipes (those that are pipes) until
// both end or a limit is reached, or fails with stopped_error() when a watched stop signal
// arrives. The caller then kills and/or waits for the child.
Result<ChildOutput> exchange_with_child(ChildProcess& child, std::string_view input, const ChildOutputLimits& limits);

}  // namespace zuvek::platform
