/*
 * Finds the key or keys a command should use and checks them before they are handed on. Each
 * source is read with a size limit and a UTF-8 check, then check_key_text trims it and rejects
 * unsuitable characters. The order of sources matters: command-line options, then the environment,
 * then the stored file, and a bad value mostly ends the search with an error that names its
 * source. Plain strings and buffers that held a key are wiped once a SecretString has taken over
 * the text.
 */
#include "account/api_key.h"

#include <fmt/format.h>

#include "account/notices.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/env.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/path.h"
#include "platform/secret_input.h"
#include "store/paths.h"

namespace zuvek::account {
namespace {

Error too_large() { return Error::msg("Account API key input is larger than {} bytes", kKeyInputLimit); }

// An I/O error of its own kind, as a text reader reports it: `auth status` shows it in that form.
Error not_utf8() { return platform::io_error(platform::kInvalidData, std::string(kNotUtf8Stream)); }

// The size test runs before the UTF-8 test, so input that breaks both rules reports the limit.
// Exactly 4096 bytes pass, 4097 do not.
Result<SecretString> bounded_utf8(Result<SecretString> read) {
  if (!read) return std::move(read).error();
  if (read->size() > kKeyInputLimit) return too_large();
  if (!is_valid_utf8(read->view())) return not_utf8();
  return std::move(*read);
}

// Keeps the limit error as it is; any other read failure gets the source's wording.
template <class Wrap>
Result<SecretString> read_source(Result<SecretString> read, Wrap wrap) {
  // Tested here as well because bounded_utf8 would return the limit error like any other, and wrap
  // would then reword it.
  if (read && read->size() > kKeyInputLimit) return too_large();
  auto text = bounded_utf8(std::move(read));
  if (!text) return wrap(text.error());
  return text;
}

// The range leaves out the space (0x20), so whitespace inside a key fails as well as control and
// non-ASCII bytes.
bool is_printable_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

std::string mask_api_key(std::string_view text) {
  const std::string_view key = trim_whitespace(text);
  // Short text is replaced entirely. The length test also keeps key[13] and size() - 4 below in
  // range. A 57-byte ASCII key shows bytes 0 to 12 and 53 to 56.
  if (key.size() <= 16) return std::string(kAccountKeyPrefix) + "...";
  // Cut at character boundaries so a hand-edited file never yields broken UTF-8.
  std::size_t head = 13;
  while (head > 0 && (static_cast<unsigned char>(key[head]) & 0xC0) == 0x80) --head;
  // The tail start moves forward over continuation bytes, while the head end moves back, so a
  // split character is dropped from either side and the hint gets shorter, never longer.
  std::size_t tail = key.size() - 4;
  while (tail < key.size() && (static_cast<unsigned char>(key[tail]) & 0xC0) == 0x80) ++tail;
  return std::string(key.substr(0, head)) + "..." + std::string(key.substr(tail));
}

Result<SecretString> check_key_text(SecretString buffer, std::string_view empty_message,
                                    std::string_view invalid_message) {
  // The trimmed view points into buffer, so the key has to be built before the wipe. Trimming also
  // takes off the newline that login stores after the key.
  SecretString key(trim_whitespace(buffer.view()));
  buffer.wipe();
  if (key.empty()) return Error(std::string(empty_message));
  if (!is_printable_ascii(key.view())) return Error(std::string(invalid_message));
  return key;
}

// Returns the text untrimmed and without the printable check of check_key_text, so a caller that
// needs a usable key must apply that itself.
Result<SecretString> read_key_file(const std::string& path) {
  return bounded_utf8(platform::read_regular_file_bounded(path, kKeyInputLimit));
}

Result<std::optional<SecretString>> resolve_account_api_key(ArgWords words, bool allow_default,
                                                            const std::optional<std::string>& home_dir) {
  const auto file = find_option_value(words, "--api-key-file");
  const bool from_stdin = has_flag(words, "--api-key-stdin");
  // Handled before any source is read, so --anon also overrides ZUVEK_API_KEY and the stored file.
  // Naming a key source beside it is an error, not a silent choice.
  if (has_flag(words, "--anon")) {
    if (file && from_stdin) return Error::msg("cannot combine --api-key-file with --api-key-stdin");
    if (file || from_stdin) return Error::msg("cannot combine --anon with --api-key-file or --api-key-stdin");
    return std::optional<SecretString>();
  }
  if (file && from_stdin) return Error::msg("cannot combine --api-key-file with --api-key-stdin");
  if (file) {
    ZUVEK_TRY(SecretString text,
              read_source(platform::read_path_bounded(*file, kKeyInputLimit), [&](const Error& e) {
                return Error::msg("failed to read --api-key-file '{}': {}", *file, e);
              }));
    ZUVEK_TRY(SecretString key, check_key_text(std::move(text), fmt::format("--api-key-file '{}' is empty", *file),
                                               fmt::format("--api-key-file '{}' contains invalid whitespace or "
                                                           "control characters",
                                                           *file)));
    return std::optional<SecretString>(std::move(key));
  }
  if (from_stdin) {
    ZUVEK_TRY(SecretString text, read_source(platform::read_stdin_bounded(kKeyInputLimit), [](const Error& e) {
                return Error::msg("failed to read API key from stdin: {}", e);
              }));
    ZUVEK_TRY(SecretString key, check_key_text(std::move(text), "--api-key-stdin received empty input",
                                               "--api-key-stdin contains invalid whitespace or control characters"));
    return std::optional<SecretString>(std::move(key));
  }
  // Reached only without a key option. A variable that is set but blank is an error and does not
  // fall through to the stored file.
  if (auto raw = platform::env_raw("ZUVEK_API_KEY")) {
    SecretString value(*raw);
    wipe_string(*raw);
    // A value that is not UTF-8 is treated as if the variable were unset, and the search moves on.
    if (is_valid_utf8(value.view())) {
      ZUVEK_TRY(SecretString key, check_key_text(std::move(value), "ZUVEK_API_KEY environment variable cannot be empty",
                                                 "ZUVEK_API_KEY environment variable contains invalid whitespace or "
                                                 "control characters"));
      return std::optional<SecretString>(std::move(key));
    }
  }
  // login passes false here, so it cannot take the stored key as its own input.
  if (allow_default && home_dir) {
    const std::string path = platform::join_path(*home_dir, "account.key");
    // No file means no key and no error; a file that exists but is empty or malformed stops the
    // command.
    if (!platform::target_kind(path)) return std::optional<SecretString>();
    ZUVEK_TRY(SecretString text,
              read_source(platform::read_regular_file_bounded(path, kKeyInputLimit), [&](const Error& e) {
                return Error::msg("failed to read default Account API Key '{}': {}", path, e);
              }));
    ZUVEK_TRY(SecretString key,
              check_key_text(std::move(text),
                             fmt::format("default Account API Key '{}' is empty (run `zuvek auth login` or "
                                         "`zuvek auth logout`)",
                                         path),
                             fmt::format("default Account API Key '{}' contains invalid whitespace or control "
                                         "characters",
                                         path)));
    // Printed only after the key has passed its checks, because this source was not named by the
    // user.
    notice(fmt::format("Using default key {} (pass --anon for anonymous)\n", path));
    return std::optional<SecretString>(std::move(key));
  }
  return std::optional<SecretString>();
}

Result<std::optional<SecretString>> resolve_account_api_key_with_default(ArgWords words) {
  return resolve_account_api_key(words, true, store::home_state_dir());
}

// Settles the pro key first, since its presence decides whether the stored account key may be used
// at all.
Result<RegistrationCredentials> resolve_registration_credentials(ArgWords words) {
  const auto home = store::home_state_dir();
  const bool anon = has_flag(words, "--anon");
  auto pro_option = find_option_value(words, "--pro-key");
  if (anon && pro_option) {
    // The option's plain copy is wiped before the error leaves the function.
    wipe_string(*pro_option);
    return Error::msg("cannot combine --anon with --pro-key");
  }
  RegistrationCredentials credentials;
  if (pro_option) {
    credentials.pro_key = SecretString(*pro_option);
    wipe_string(*pro_option);
  } else if (!anon) {
    // A blank or non-UTF-8 ZUVEK_PRO_KEY counts as unset, whereas a blank ZUVEK_API_KEY is an
    // error.
    if (auto raw = platform::env_raw("ZUVEK_PRO_KEY")) {
      SecretString value(*raw);
      wipe_string(*raw);
      if (is_valid_utf8(value.view())) {
        SecretString trimmed(trim_whitespace(value.view()));
        if (!trimmed.empty()) credentials.pro_key = std::move(trimmed);
      }
    }
  }
  // With a pro key the stored file is no longer a source, so a saved account.key does not clash
  // with it. The call is made under --anon too, which keeps its option conflicts reported.
  ZUVEK_TRY(auto api_key, resolve_account_api_key(words, !credentials.pro_key.has_value(), home));
  // An account key found here beside a pro key came from an option or ZUVEK_API_KEY, so the
  // conflict is reported and neither is preferred.
  if (credentials.pro_key && api_key) {
    return Error::msg("cannot combine --pro-key with --api-key-file, --api-key-stdin, or ZUVEK_API_KEY");
  }
  credentials.api_key = std::move(api_key);
  return credentials;
}

}  // namespace zuvek::account
