/*
 * Turns one read of the identity file into a state, and that state into the key for daemon code.
 * Bad contents are reported before completeness is judged, so an id of 0 or a malformed address
 * gives Unreadable even when the token is absent too.
 */
#include "store/identity_state.h"

#include <variant>

#include "base/address.h"
#include "base/text.h"
#include "store/identity.h"

namespace zuvek::store {

IdentityFileState read_identity_mailbox(const std::string& config_path) {
  IdentityReadResult read = read_identity_file(config_path);
  if (const auto* error = std::get_if<IdentityReadError>(&read)) {
    if (error->kind == IdentityReadError::Kind::NotFound) return IdentityFileState::missing();
    return IdentityFileState::unreadable(error->text);
  }
  const LocalIdentity& identity = std::get<LocalIdentity>(read);
  if (identity.id && *identity.id == 0) return IdentityFileState::unreadable("invalid mailbox id=0 in identity");

  std::optional<std::string> address;
  // A blank address counts as absent and leads to Pending, while text that fails normalisation is
  // Unreadable.
  if (identity.email && !trim_whitespace(*identity.email).empty()) {
    auto normalised = local_mailbox_address(*identity.email);
    if (!normalised) return IdentityFileState::unreadable(normalised.error().message());
    address = std::move(*normalised);
  }
  const bool has_token = identity.token && !trim_whitespace(identity.token->view()).empty();
  // All three parts are needed: id 7 with a valid address but a token of spaces stays Pending.
  if (address && identity.id && has_token) return IdentityFileState::ready(std::move(*address), *identity.id);
  return IdentityFileState::pending();
}

std::optional<DaemonIdentityKey> daemon_identity_key(const IdentityFileState& state) {
  if (state.kind != IdentityFileState::Kind::Ready) return std::nullopt;
  return DaemonIdentityKey{state.email, state.mailbox_id};
}

}  // namespace zuvek::store
