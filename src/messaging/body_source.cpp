#include "messaging/body_source.h"

#include "base/utf8.h"
#include "platform/secret_input.h"

namespace zuvek::messaging {
namespace {

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

Result<SecretString> checked_utf8(Result<SecretString> read) {
  if (read && !is_valid_utf8(read->view())) return Error(OsFailure{0, "InvalidData", std::string(kNotUtf8)});
  return read;
}

// The value given with --body, wiped once copied into the body's buffer.
SecretString take_value(std::optional<std::string>& value) {
  SecretString body(*value);
  wipe_string(*value);
  return body;
}

}  // namespace

Result<std::optional<SecretString>> read_message_body(ArgWords words) {
  if (auto path = find_option_value(words, "--body-file")) {
    auto read = checked_utf8(platform::read_path_whole(*path));
    if (!read) return Error::msg("failed to read --body-file '{}': {}", *path, read.error().message());
    return std::optional<SecretString>(std::move(read).value());
  }
  if (auto value = find_option_value(words, "--body")) {
    if (*value != "-") return std::optional<SecretString>(take_value(value));
    ZUVEK_TRY(SecretString read, checked_utf8(platform::read_stdin_whole()));
    return std::optional<SecretString>(std::move(read));
  }
  if (platform::stdin_is_terminal()) return std::optional<SecretString>();
  ZUVEK_TRY(SecretString read, checked_utf8(platform::read_stdin_whole()));
  if (read.empty()) return std::optional<SecretString>();
  return std::optional<SecretString>(std::move(read));
}

}  // namespace zuvek::messaging
