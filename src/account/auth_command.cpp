#include "account/auth_command.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "account/api_key.h"
#include "base/utf8.h"
#include "json/value.h"
#include "json/writer.h"
#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/zero_overwrite.h"
#include "store/file_writes.h"
#include "store/paths.h"

namespace zuvek::account {
namespace {

// The fewest and most zero bytes the key file gets before it is removed.
constexpr std::uint64_t kWipeFloor = 64;

std::string path_text(const std::string& path) { return store::display_path(path); }

// The key goes into a regular file only: opening a pipe in its place would block the login.
Result<void> check_key_file_place(const std::string& path) {
  const auto kind = platform::target_kind(path);
  if (!kind || *kind == platform::FileKind::Regular) return ok();
  return platform::os_error(*kind == platform::FileKind::Directory ? EISDIR : EINVAL);
}

Result<std::string> login(const std::string& path, const std::string& home, ArgWords words) {
  ZUVEK_TRY(auto found, resolve_account_api_key(words, false, std::nullopt));
  if (!found) {
    return Error::msg(
        "missing Account API Key for `zuvek auth login` (pass --api-key-file <path>, --api-key-stdin, or set "
        "ZUVEK_API_KEY)");
  }
  SecretString key = std::move(*found);
  if (key.size() != 57 || !key.view().starts_with(kAccountKeyPrefix)) {
    key.wipe();
    return Error::msg("invalid Account API Key format (expected 57-char `{}...` key)", kAccountKeyPrefix);
  }
  ZUVEK_CHECK(platform::create_directories(home));
  if (auto place = check_key_file_place(path); !place) {
    key.wipe();
    return std::move(place).error();
  }
  const std::string hint = mask_api_key(key.view());
  SecretString content(key.view());
  content += '\n';
  key.wipe();
  const auto written = store::write_file_durably(path, content.view());
  content.wipe();
  ZUVEK_CHECK(written);
  json::Object result{{"key_hint", hint}, {"path", path_text(path)}, {"status", "saved"}};
  return json::to_compact(json::Value(std::move(result)));
}

Result<std::string> status(const std::string& path) {
  if (!platform::target_kind(path)) {
    return json::to_compact(json::Value(json::Object{{"configured", false}, {"path", path_text(path)}}));
  }
  ZUVEK_TRY(SecretString content, read_key_file(path));
  const std::string hint = mask_api_key(content.view());
  content.wipe();
  json::Object result{{"configured", true}, {"key_hint", hint}, {"path", path_text(path)}};
  return json::to_compact(json::Value(std::move(result)));
}

// The file whose bytes logout zeros: the one login wrote, through a symlink at path to its
// target; nothing for a pipe or device, which would block or take the zeros elsewhere.
std::optional<std::string> key_bytes_file(const std::string& path) {
  const auto kind = platform::target_kind(path);
  if (!kind || *kind != platform::FileKind::Regular) return std::nullopt;
  if (!platform::is_symlink(path)) return path;
  auto real = platform::canonical_path(path);
  if (!real) return std::nullopt;
  return std::move(*real);
}

Result<std::string> logout(const std::string& path) {
  bool existed = false;
  if (platform::target_kind(path)) {
    // Zeros over the bytes where they stand, never a truncation first: the old blocks must
    // not be released still holding the key.
    if (const auto file = key_bytes_file(path)) {
      if (auto size = platform::file_size(*file)) {
        (void)platform::overwrite_with_zeros(*file, std::max(*size, kWipeFloor));
      }
    }
    ZUVEK_CHECK(platform::remove_file(path));
    existed = true;
  }
  json::Object result{{"existed", existed}, {"path", path_text(path)}, {"status", "removed"}};
  return json::to_compact(json::Value(std::move(result)));
}

}  // namespace

Result<std::string> run_auth_command(std::string_view action, ArgWords words) {
  const auto home = store::home_state_dir();
  if (!home) {
    return Error::msg("cannot determine home directory for `~/.zuvek/account.key` (set HOME or ZUVEK_HOME)");
  }
  const std::string path = platform::join_path(*home, "account.key");
  if (action == "login") return login(path, *home, words);
  if (action == "status") return status(path);
  if (action == "logout") return logout(path);
  return Error::msg("unknown auth action '{}' (expected login, status, or logout)", action);
}

}  // namespace zuvek::account
