// The Account API key: where a command finds it (a named file, standard input, ZUVEK_API_KEY,
// the stored account.key), the checks it must pass, and the hint shown in its place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/options.h"
#include "base/result.h"
#include "base/secret.h"

namespace zuvek::account {

// The fixed prefix of every stored account key.
inline constexpr std::string_view kAccountKeyPrefix = "zuvek_ak_";
// The most bytes a key source may hold; anything longer is refused instead of read on.
inline constexpr std::size_t kKeyInputLimit = 4096;

// The short form shown instead of a key: 13 bytes, "...", 4 bytes, or the prefix and "...".
std::string mask_api_key(std::string_view text);

// The trimmed key when it is non-empty printable ASCII (0x21..0x7E); the buffer is wiped either way.
Result<SecretString> check_key_text(SecretString buffer, std::string_view empty_message,
                                    std::string_view invalid_message);

// The key from the first source that applies, none when no source gives one (or --anon).
// The stored file is a source only when allow_default is true and home_dir is known.
Result<std::optional<SecretString>> resolve_account_api_key(ArgWords words, bool allow_default,
                                                            const std::optional<std::string>& home_dir);

// resolve_account_api_key with the stored file allowed, in the home state directory.
Result<std::optional<SecretString>> resolve_account_api_key_with_default(ArgWords words);

// The credentials of one registration: a pro key or an Account API key, never both.
struct RegistrationCredentials {
  std::optional<SecretString> pro_key;
  std::optional<SecretString> api_key;
};

Result<RegistrationCredentials> resolve_registration_credentials(ArgWords words);

// Reads the whole of the stored key file into a wiped buffer: at most 4096 bytes of valid UTF-8,
// from a regular file only (a pipe in its place would block the command).
Result<SecretString> read_key_file(const std::string& path);

}  // namespace zuvek::account
