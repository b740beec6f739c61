// PollResponse: the body of a 200 answer to a probe or fetch of the mailbox.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "crypto/sealed_message.h"

namespace zuvek::watch {

struct PollResponse {
  std::uint64_t id = 0;
  std::uint64_t count = 0;
  std::uint64_t remaining_slots = 0;
  std::vector<crypto::SealedMessage> messages;  // in the server's order
};

// Object (by name, others ignored) or array of the four values; only white space after it.
// The reader's error ("missing field `{}`", "duplicate field `{}`", ...) otherwise.
Result<PollResponse> parse_poll_response(std::string_view body);

}  // namespace zuvek::watch
