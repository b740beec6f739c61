#include "platform/sleep.h"

#include <cerrno>
#include <ctime>

namespace zuvek::platform {

void sleep_milliseconds(std::uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace zuvek::platform
