/*
 * Judges a payload in two passes, the form of its fields first and its Ed25519 signatures second,
 * and separately compares a recipient address with the mailbox's own. The first broken rule
 * returns its fixed text and ends the check. The signature pass leans on the syntax pass, because
 * deciding whether a message is internal takes both addresses apart at their '@'. No state is kept
 * between calls, and the payload is not changed.
 */
#include "crypto/receive_rules.h"

#include <algorithm>
#include <array>

#include "base/address.h"
#include "base/text.h"
#include "crypto/ed25519.h"
#include "crypto/payload_bytes.h"

namespace zuvek::crypto {
namespace {

constexpr std::array<std::string_view, 2> kReceipts = {"accepted", "seen"};
constexpr std::array<std::string_view, 5> kNextStates = {"fyi", "done", "handoff", "blocked", "continue"};

bool one_of(std::string_view word, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

Result<void> check_syntax(const CleartextMailPayload& p) {
  if (!is_valid_email(trim_and_lowercase(p.from))) return Error("invalid or oversized sender 'from' address in payload");
  if (!is_valid_email(normalized_recipient(p.to)))
    return Error("invalid or oversized recipient 'to' address in payload");
  if (p.message_id && !is_valid_message_id(*p.message_id)) return Error("invalid message_id format in payload");
  if (p.in_reply_to && !is_valid_message_id(*p.in_reply_to)) return Error("invalid in_reply_to format in payload");
  if (p.receipt) {
    if (!one_of(*p.receipt, kReceipts)) return Error("invalid receipt value in payload");
    if (!p.message_id) return Error("receipt requires message_id");
    if (!p.in_reply_to) return Error("receipt requires in_reply_to message_id");
    // A receipt answers another message, so it needs an id of its own and the id it refers to, and
    // the two must not be the same.
    if (*p.message_id == *p.in_reply_to) return Error("receipt message_id must differ from in_reply_to");
  }
  if (p.next) {
    if (!one_of(*p.next, kNextStates)) return Error("invalid next state value in payload");
    // Reached only for a known next word; a payload with both an unknown next word and a receipt
    // gets the error about the word.
    if (p.receipt) return Error("cannot combine next state with receipt");
  }
  return ok();
}

// Internal: the sender's domain is the mail host of the recipient's domain, and the sender
// is not the mail system's own daemon. Both addresses passed the syntax rules.
bool is_internal(const CleartextMailPayload& p) {
  const std::string from = trim_and_lowercase(p.from);
  const std::string to = normalized_recipient(p.to);
  const auto from_at = from.rfind('@');
  const auto to_at = to.rfind('@');
  // Without this guard npos + 1 would wrap to 0 below, and the whole address would be taken for a
  // domain.
  if (from_at == std::string::npos || to_at == std::string::npos) return false;
  // The address is lowercased already, so the daemon's name compares in any case.
  if (std::string_view(from).substr(0, from_at) == "mailer-daemon") return false;
  // The argument order matters: the recipient's domain comes first, the sender's host second.
  return is_mail_host_of_domain(std::string_view(to).substr(to_at + 1), std::string_view(from).substr(from_at + 1));
}

// The v3 signature counts as metadata itself, so one that arrives without any of the other fields
// is still verified, or refused when there is no key, instead of being ignored.
bool has_v3_metadata(const CleartextMailPayload& p) {
  return p.message_id || p.in_reply_to || p.receipt || p.sender_v3_signature;
}

// Applies the base, v3 and v4 signatures in turn, all under the one key in the payload and all
// over bytes built with the same time t. For example, a signed message with a message_id and a
// next word has to pass all three. A message from outside with neither key nor signature passes as
// long as it carries no v3 or v4 fields.
Result<void> check_signatures(const CleartextMailPayload& p, std::uint64_t t) {
  const auto& key = p.sender_ed25519_pubkey;
  if (!key) {
    if (p.sender_signature) return Error("incomplete sender Ed25519 signature fields");
    if (is_internal(p)) return Error("missing mandatory Ed25519 signature on internal user message");
    if (has_v3_metadata(p)) return Error("missing mandatory Ed25519 v3 signature for message metadata");
  } else {
    if (!p.sender_signature) return Error("incomplete sender Ed25519 signature fields");
    if (!verify_ed25519_hex(*key, payload_base_bytes(p, t).span(), *p.sender_signature))
      return Error("sender Ed25519 signature verification failed");
    if (has_v3_metadata(p)) {
      if (!p.sender_v3_signature) return Error("missing mandatory Ed25519 v3 signature for message metadata");
      if (!verify_ed25519_hex(*key, payload_v3_bytes(p, t).span(), *p.sender_v3_signature))
        return Error("sender Ed25519 v3 signature verification failed");
    }
  }
  // Stands outside the branches above because it applies with or without a key: an unsigned
  // external message that only adds a next word gets past them and is refused here.
  if (p.next || p.broadcast || p.sender_v4_signature) {
    if (!key || !p.sender_v4_signature) return Error("missing mandatory Ed25519 v4 signature for message metadata");
    if (!verify_ed25519_hex(*key, payload_v4_bytes(p, t).span(), *p.sender_v4_signature))
      return Error("sender Ed25519 v4 signature verification failed");
  }
  return ok();
}

}  // namespace

std::string normalized_recipient(std::string_view to) { return normalized_address(to); }

// Syntax has to come first: is_internal relies on addresses that have already passed it.
Result<void> verify_payload(const CleartextMailPayload& payload, std::uint64_t signing_time) {
  ZUVEK_CHECK(check_syntax(payload));
  return check_signatures(payload, signing_time);
}

std::variant<std::string, RecipientFailure> check_recipient_to(std::string_view to,
                                                               std::optional<std::string_view> own_address) {
  // The own address is settled first, so a problem with the identity is reported as OwnAddress
  // even when the recipient is malformed too.
  auto own = local_mailbox_address(own_address);
  if (!own) return RecipientFailure{RecipientFailureKind::OwnAddress, own.error().message()};
  std::string recipient = normalized_recipient(to);
  if (!is_valid_email(recipient))
    return RecipientFailure{RecipientFailureKind::Recipient, "recipient 'to' address is malformed or exceeds 254 bytes"};
  // The whole normalised text must match, so there is no partial or domain-only match.
  if (recipient != *own)
    return RecipientFailure{RecipientFailureKind::Recipient, "recipient 'to' address does not match this mailbox"};
  return recipient;
}

}  // namespace zuvek::crypto
