#include "account/identity_draft.h"

#include <array>
#include <cstdint>

#include "base/mail_domain.h"
#include "base/secret.h"
#include "base/server_host.h"
#include "crypto/ed25519.h"
#include "crypto/hex.h"
#include "crypto/x25519.h"
#include "platform/random.h"
#include "platform/socket_address.h"

namespace zuvek::account {

bool is_ip_literal(std::string_view text) { return platform::parse_ip(text).has_value(); }

std::string draft_allow_entry(const std::optional<std::string>& server_host) {
  if (!server_host || *server_host == "localhost" || is_ip_literal(*server_host)) {
    return "@" + std::string(kDefaultMailDomain);
  }
  return "@" + *server_host;
}

Result<LocalIdentity> new_identity_draft(bool api_key_present, bool pro_key_present, std::string_view prefix) {
  SecretBytes secret(32);
  ZUVEK_CHECK(platform::fill_random(secret.span()));
  const std::span<const std::uint8_t, 32> seed(secret.data(), 32);
  const auto pubkey = crypto::x25519_public_key(seed);
  auto ed25519 = crypto::derive_ed25519_identity(seed);

  LocalIdentity draft;
  draft.prefix = std::string(prefix);
  draft.privkey_hex = crypto::hex_encode_secret(secret.span());
  draft.pubkey_hex = crypto::hex_encode(pubkey);
  draft.key_id = std::move(ed25519.key_id);
  draft.ed25519_pubkey_hex = std::move(ed25519.pubkey_hex);
  if (api_key_present) {
    draft.reg_auth_mode = "api_key";
  } else if (!pro_key_present) {
    draft.reg_auth_mode = "anonymous";
  }
  draft.allow_list = std::vector<std::string>{draft_allow_entry(get_server_host())};
  secret.wipe();
  return draft;
}

}  // namespace zuvek::account
