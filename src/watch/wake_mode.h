// WakeMode: how a waiting client takes its mail, as the datagram byte and the query word carry it.
#pragma once

#include <cstdint>
#include <string_view>

namespace zuvek::watch {

enum class WakeMode : std::uint8_t {
  legacy = 0,     // pop
  once_exit = 1,  // wait
  exec_hook = 2,  // forever with a hook
  webhook = 3,    // forever with a webhook only
  unarmed = 4,    // forever, storing only
  hook_error = 5, // forever, after a batch whose delivery failed
};

// "legacy", "once_exit", "exec_hook", "webhook", "unarmed", "hook_error".
std::string_view wake_mode_word(WakeMode mode);

}  // namespace zuvek::watch
