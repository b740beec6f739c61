#include "account/host_tag.h"

#include <cstdint>

#include "base/text.h"
#include "base/utf8.h"
#include "crypto/digest.h"
#include "crypto/hex.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/random.h"
#include "store/paths.h"
#include "store/file_writes.h"

namespace zuvek::account {
namespace {

std::optional<std::string> nonblank_env(const EnvBlock& env, std::string_view name) {
  for (const auto& [key, value] : env) {
    if (key != name) continue;
    if (!is_valid_utf8(value)) return std::nullopt;
    const std::string_view trimmed = trim_whitespace(value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace

std::string_view os_arch() {
#if defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-x86_64";
#endif
}

std::optional<std::string> read_machine_id() {
  auto text = platform::read_file("/etc/machine-id");
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  const std::string id = trim_and_lowercase(*text);
  if (id.empty()) return std::nullopt;
  return id;
}

std::string read_host_name(const EnvBlock& env) {
  if (auto text = platform::read_file("/proc/sys/kernel/hostname"); text && is_valid_utf8(*text)) {
    const std::string_view name = trim_whitespace(*text);
    if (!name.empty()) return std::string(name);
  }
  if (auto name = nonblank_env(env, "HOSTNAME")) return *name;
  if (auto name = nonblank_env(env, "COMPUTERNAME")) return *name;
  return std::string(os_arch());
}

std::optional<std::string> load_host_salt(const std::string& dir) {
  const std::string path = platform::join_path(dir, "host_salt");
  if (auto text = platform::read_file(path); text && is_valid_utf8(*text)) {
    const std::string_view salt = trim_whitespace(*text);
    if (salt.size() >= 16) return std::string(salt);
  }
  if (!platform::create_directories(dir)) return std::nullopt;
  std::uint8_t bytes[16];
  if (!platform::fill_random(bytes)) return std::nullopt;
  const std::string salt = crypto::hex_encode(bytes);
  (void)store::write_file_durably(path, salt + "\n");
  return salt;
}

std::string host_tag_source(const std::optional<std::string>& machine_id, const std::optional<std::string>& salt,
                            std::string_view host_name) {
  if (machine_id && !trim_whitespace(*machine_id).empty()) {
    return "machine:" + std::string(trim_whitespace(*machine_id));
  }
  if (salt) return *salt;
  const std::string_view name = trim_whitespace(host_name);
  return name.empty() ? std::string(os_arch()) : std::string(name);
}

std::string host_tag_of(std::string_view source) {
  const std::string text = "zuvek-host-tag-v1:" + std::string(source);
  return "h-" + crypto::sha256_hex(text).substr(0, 6);
}

std::string compute_host_tag(const EnvBlock& env) {
  const auto machine_id = read_machine_id();
  const std::string host_name = read_host_name(env);
  std::optional<std::string> salt;
  if (!machine_id) {
    if (auto dir = store::default_home_state_dir()) salt = load_host_salt(*dir);
    if (!salt) {
      if (auto dir = store::home_state_dir()) salt = load_host_salt(*dir);
    }
  }
  return host_tag_of(host_tag_source(machine_id, salt, host_name));
}

}  // namespace zuvek::account
