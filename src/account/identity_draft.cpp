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

namespace zuvek::account {
namespace {

bool is_ipv4(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    unsigned value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Counts the 16-bit groups of one side of "::"; an IPv4 tail counts two. -1 when malformed.
int ipv6_groups(std::string_view side, bool may_end_in_ipv4) {
  if (side.empty()) return 0;
  int groups = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = side.find(':', start);
    const std::string_view group = side.substr(start, colon == std::string_view::npos ? side.npos : colon - start);
    if (colon == std::string_view::npos && may_end_in_ipv4 && group.find('.') != std::string_view::npos) {
      return is_ipv4(group) ? groups + 2 : -1;
    }
    if (group.empty() || group.size() > 4) return -1;
    for (char c : group) {
      if (!is_hex(c)) return -1;
    }
    ++groups;
    if (colon == std::string_view::npos) return groups;
    start = colon + 1;
  }
}

bool is_ipv6(std::string_view text) {
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) return ipv6_groups(text, true) == 8;
  if (text.find("::", gap + 1) != std::string_view::npos) return false;
  const int head = ipv6_groups(text.substr(0, gap), false);
  const int tail = ipv6_groups(text.substr(gap + 2), true);
  return head >= 0 && tail >= 0 && head + tail <= 7;
}

}  // namespace

bool is_ip_literal(std::string_view text) { return is_ipv4(text) || is_ipv6(text); }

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
