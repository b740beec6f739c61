#include "daemon/daemon_files.h"

#include <fmt/core.h>

#include "base/text.h"
#include "crypto/digest.h"
#include "platform/path.h"
#include "store/paths.h"

namespace zuvek::daemon {
namespace {

std::string file_in_config_dir(std::string_view config_path, const std::optional<DaemonIdentityKey>& key,
                               std::string_view extension) {
  const std::string name = key ? fmt::format("daemon-{}.{}", daemon_file_tag(key->email, key->mailbox_id), extension)
                               : fmt::format("daemon.{}", extension);
  return platform::join_path(store::config_dir(config_path), name);
}

}  // namespace

std::string daemon_file_tag(std::string_view email, std::uint64_t mailbox_id) {
  std::string hashed = trim_and_lowercase(email);
  hashed.push_back('\0');
  hashed += std::to_string(mailbox_id);
  return crypto::sha256_hex(hashed).substr(0, 16);
}

std::string daemon_lock_path(std::string_view config_path, const std::optional<DaemonIdentityKey>& key) {
  return file_in_config_dir(config_path, key, "lock");
}

DaemonFilePaths daemon_pid_and_log_paths(std::string_view config_path, const std::optional<DaemonIdentityKey>& key) {
  DaemonFilePaths paths{file_in_config_dir(config_path, key, "pid"), file_in_config_dir(config_path, key, "log"),
                        std::nullopt};
  if (key && platform::file_name(config_path) == "identity.json") {
    paths.legacy_pid_path = platform::join_path(store::config_dir(config_path), "daemon.pid");
  }
  return paths;
}

}  // namespace zuvek::daemon
