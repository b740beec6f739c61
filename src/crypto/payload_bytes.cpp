/*
 * Selects the payload fields that each signature version covers and hands them to the matching
 * signed_bytes builder. The time is always the timestamp argument, never the payload's
 * received_at_ms or signed_at_ms.
 */
#include "crypto/payload_bytes.h"

#include "crypto/signed_bytes.h"

namespace zuvek::crypto {
namespace {

// The result borrows the payload's string, so it must not outlive it.
OptionalText view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

SecretBytes payload_base_bytes(const CleartextMailPayload& p, std::uint64_t timestamp) {
  // Presence decides, not content: a cc_to holding an empty string still selects version 2.
  if (p.cc_to) return signed_bytes_v2(p.from, p.to, p.subject, p.text.view(), timestamp, *p.cc_to);
  return signed_bytes_v1(p.from, p.to, p.subject, p.text.view(), timestamp);
}

SecretBytes payload_v3_bytes(const CleartextMailPayload& p, std::uint64_t timestamp) {
  return signed_bytes_v3(p.from, p.to, p.subject, p.text.view(), timestamp, view(p.cc_to), view(p.message_id),
                         view(p.in_reply_to), view(p.receipt));
}

SecretBytes payload_v4_bytes(const CleartextMailPayload& p, std::uint64_t timestamp) {
  // Adds next and broadcast to the fields of version 3.
  return signed_bytes_v4(p.from, p.to, p.subject, p.text.view(), timestamp, view(p.cc_to), view(p.message_id),
                         view(p.in_reply_to), view(p.receipt), view(p.next), p.broadcast);
}

}  // namespace zuvek::crypto
