#include "messaging/body_source.h"

#include "base/utf8.h"
#include "platform/secret_input.h"

namespace zuvek::messaging {
namespace {

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
// Far above any message the service carries, and it keeps a body of any source from taking all
// memory before it is refused.
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

Result<SecretString> checked_utf8(Result<SecretString> read) {
  if (read && !is_valid_utf8(read->view())) return Error(OsFailure{0, "InvalidData", std::string(kNotUtf8)});
  return read;
}

// The read stops one byte past the bound, so that a longer body is told from one that fits.
bool too_large(const Result<SecretString>& read) { return read && read->size() > kMaxBodyBytes; }

Error too_large_error() { return Error("message body exceeds 16 MiB"); }

Result<SecretString> from_stdin() {
  Result<SecretString> read = platform::read_stdin_bounded(kMaxBodyBytes);
  if (too_large(read)) return too_large_error();
  return checked_utf8(std::move(read));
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
    Result<SecretString> read = platform::read_path_bounded(*path, kMaxBodyBytes);
    if (too_large(read)) return too_large_error();
    read = checked_utf8(std::move(read));
    if (!read) return Error::msg("failed to read --body-file '{}': {}", *path, read.error().message());
    return std::optional<SecretString>(std::move(read).value());
  }
  if (auto value = find_option_value(words, "--body")) {
    if (*value != "-") return std::optional<SecretString>(take_value(value));
    ZUVEK_TRY(SecretString read, from_stdin());
    return std::optional<SecretString>(std::move(read));
  }
  if (platform::stdin_is_terminal()) return std::optional<SecretString>();
  ZUVEK_TRY(SecretString read, from_stdin());
  if (read.empty()) return std::optional<SecretString>();
  return std::optional<SecretString>(std::move(read));
}

}  // namespace zuvek::messaging
