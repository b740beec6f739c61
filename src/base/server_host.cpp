#include "base/server_host.h"

#include <mutex>
#include <shared_mutex>

namespace zuvek {
namespace {

struct ServerHost {
  std::shared_mutex lock;
  std::optional<std::string> host;
};

ServerHost& server_host() {
  static ServerHost instance;
  return instance;
}

}  // namespace

void set_server_host(std::string_view host) {
  // Copy outside the lock: only the swap of the finished text happens under it, so a failed
  // allocation can never leave the setting half-written.
  std::optional<std::string> copy(std::in_place, host);
  ServerHost& setting = server_host();
  std::unique_lock guard(setting.lock);
  setting.host.swap(copy);
}

std::optional<std::string> get_server_host() {
  ServerHost& setting = server_host();
  std::shared_lock guard(setting.lock);
  return setting.host;
}

}  // namespace zuvek
