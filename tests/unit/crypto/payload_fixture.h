// Payloads for the signing, receive-rule and sealing tests.
#pragma once

#include <array>
#include <string>

#include "crypto/payload.h"
#include "vectors.h"

namespace zuvek::crypto::testing_vectors {

// Optional fields stay unset, so the result is an unsigned base payload; callers add metadata or
// signatures afterwards.
inline CleartextMailPayload make_payload(std::string from, std::string to, std::string subject, std::string_view text,
                                         std::uint64_t received_at_ms) {
  CleartextMailPayload p;
  p.from = std::move(from);
  p.to = std::move(to);
  p.subject = std::move(subject);
  p.text = SecretString(text);
  p.received_at_ms = received_at_ms;
  return p;
}

// The payload fields of a fixture line (signed_bytes.txt, signatures.txt).
inline CleartextMailPayload payload_of(const Vector& v) {
  // The five base fields are read with the plain getters; the optional ones below go through
  // `optional`, so a fixture line may leave them out.
  CleartextMailPayload p = make_payload(v.text("from"), v.text("to"), v.text("subject"), v.text("text"),
                                        v.number("timestamp"));
  p.cc_to = v.optional("cc_to");
  p.message_id = v.optional("message_id");
  p.in_reply_to = v.optional("in_reply_to");
  p.receipt = v.optional("receipt");
  p.next = v.optional("next");
  // Set only when the line has the key, which keeps absent distinct from false; any value but "1"
  // gives false.
  if (v.has("broadcast")) p.broadcast = v.text("broadcast") == "1";
  return p;
}

// Takes at most 32 bytes; a shorter string leaves the tail zero.
inline std::array<std::uint8_t, 32> key32(const std::string& bytes) {
  std::array<std::uint8_t, 32> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

}  // namespace zuvek::crypto::testing_vectors
