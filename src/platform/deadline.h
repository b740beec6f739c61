// Deadline: one instant on the monotonic clock that bounds a whole exchange; every wait of
// the exchange (connect, poll, child output) is measured against it.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace zuvek::platform {

class Deadline {
 public:
  // ms milliseconds from now.
  static Deadline after_ms(std::uint64_t ms) { return Deadline(add_ms(monotonic_now(), ms)); }
  explicit Deadline(Instant at) : at_(at) {}

  Instant at() const { return at_; }
  bool passed() const { return monotonic_now() >= at_; }
  // Whole milliseconds left, rounded up so that a wait never ends before the deadline; 0 once passed.
  std::uint64_t remaining_ms() const;
  // remaining_ms() as a poll() time-out (capped at the largest int).
  int poll_timeout() const;
  // The earlier of the two.
  static Deadline earliest(Deadline a, Deadline b) { return a.at_ <= b.at_ ? a : b; }

 private:
  Instant at_;
};

}  // namespace zuvek::platform
