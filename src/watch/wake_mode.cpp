#include "watch/wake_mode.h"

namespace zuvek::watch {

std::string_view wake_mode_word(WakeMode mode) {
  switch (mode) {
    case WakeMode::legacy: return "legacy";
    case WakeMode::once_exit: return "once_exit";
    case WakeMode::exec_hook: return "exec_hook";
    case WakeMode::webhook: return "webhook";
    case WakeMode::unarmed: return "unarmed";
    case WakeMode::hook_error: return "hook_error";
  }
  return "legacy";
}

}  // namespace zuvek::watch
