#include "platform/deadline.h"

#include <climits>

#include "base/saturating.h"

namespace zuvek::platform {

std::uint64_t Deadline::remaining_ms() const {
  const Instant now = monotonic_now();
  if (now >= at_) return 0;
  const std::uint64_t whole = ms_between(now, at_);
  return add_ms(now, whole) < at_ ? saturating_add(whole, 1) : whole;
}

int Deadline::poll_timeout() const {
  const std::uint64_t ms = remaining_ms();
  return ms > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

}  // namespace zuvek::platform
