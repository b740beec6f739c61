#include "platform/random.h"

#include <cerrno>

#include <sys/random.h>

#include "platform/os_error.h"

namespace zuvek::platform {

Result<void> fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  // The kernel hands out at most 32 MiB per call and may be interrupted before it blocks.
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::msg("secure random source failed: {}", last_os_error().message());
    }
    done += static_cast<std::size_t>(n);
  }
  return ok();
}

}  // namespace zuvek::platform
