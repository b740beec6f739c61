// identity.json: one mailbox's key pair and, once registered, its account. This is the only
// code that reads or writes the file. The private key and the token live in wiped buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/secret.h"
#include "store/team_card_patch.h"

namespace zuvek::store {

// The file's content; field order is the key order of the file and the array form's order.
struct LocalIdentity {
  std::string prefix;
  SecretString privkey_hex;  // the 32-byte secret: X25519 private key and Ed25519 seed
  std::string pubkey_hex;
  std::optional<std::string> key_id;
  std::optional<std::string> ed25519_pubkey_hex;
  std::optional<std::string> ticket;
  std::optional<std::string> reg_auth_mode;  // "api_key" or "anonymous"
  std::optional<bool> pending_team_only;
  std::optional<std::string> pending_team_role;
  std::optional<TeamCardPatch> pending_team_card;
  std::optional<std::uint64_t> id;
  std::optional<std::string> email;
  std::optional<SecretString> token;
  std::optional<std::vector<std::string>> allow_list;

  // A deliberate copy (the secrets are not copyable by accident).
  LocalIdentity clone() const;
};

// Why read_identity_file gave no record: NotFound carries no text.
struct IdentityReadError {
  enum class Kind { NotFound, Unreadable, Corrupted };
  Kind kind;
  std::string text;
};

using IdentityReadResult = std::variant<LocalIdentity, IdentityReadError>;

// Reads the file at the config path. NotFound when it (or a directory on its path) does not
// exist; Unreadable "failed to read identity file '{}': {}" for other read failures and text
// that is not UTF-8; Corrupted "corrupted identity.json at '{}': {}" with the JSON error.
IdentityReadResult read_identity_file(const std::string& config_path);

// Reads identity.json text (object or array form) as read_identity_file does; the error is
// the JSON reader's, with its position.
Result<LocalIdentity> parse_identity_text(std::string_view text);

// read_identity_file, then key_id and ed25519_pubkey_hex derived from the secret when either
// is absent (and saved, a failed save ignored). Fails with "corrupted identity.json" or
// "identity not initialized in current directory (run `zuvek init` or pass `--config <path>`)".
Result<LocalIdentity> load_identity(const std::string& config_path);

// The record as the file holds it: pretty JSON, keys in field order, no final line feed.
SecretString render_identity(const LocalIdentity& identity);

// Writes the record to the config path: the parent directories are created, then a 0600
// temporary file in the same directory is written, flushed and renamed over the file, and
// the directory flushed. A file this process may not write is refused as an in-place write
// would be, and a symlink at the path is written through. Fails with "cannot create config
// directory '{}': {} (pass --config <writable-path>/identity.json)" or "cannot write config
// file '{}': {} (pass --config <writable-path>/identity.json)"; the old file then stays whole.
Result<void> save_identity(const std::string& config_path, const LocalIdentity& identity);

// The default allow list of a newly ready account: the address's "@domain" entry, followed
// by "@team" when the registration used an Account API key.
std::vector<std::string> default_allow_list(bool api_key_mode, std::string_view domain_entry);

// Sets allow_list to the default for address when it is absent or holds only the service's
// own entry; reads only reg_auth_mode and allow_list. An address without a domain changes nothing.
void apply_default_allow_list(LocalIdentity& identity, std::string_view address);

}  // namespace zuvek::store
