// Sealing a payload for one recipient, and opening a sealed message as the server delivers it.
// X25519 with a one-time key, SHA-256 of (shared secret, ephemeral key, recipient key) as the
// message key, ChaCha20-Poly1305 with the normalised sender address as associated data.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"
#include "crypto/payload.h"
#include "json/record.h"

namespace zuvek::crypto {

// What a sender posts for one recipient.
struct SealedPayload {
  std::string ephemeral_pubkey;  // 64 lowercase hex digits
  std::string nonce;             // 24 lowercase hex digits
  std::string ciphertext_b64;    // ciphertext and 16-byte tag, padded standard base64
};

// One message as the server delivers it.
struct SealedMessage {
  std::uint64_t msg_id = 0;
  std::uint64_t received_at_ms = 0;
  std::uint64_t expires_at_ms = 0;
  std::string ephemeral_pubkey;
  std::string nonce;
  std::string ciphertext_b64;
  std::string verified_from;  // the sender address the server authenticated
};

// The reply reader's fields, all required, in array order; the type word is
// "struct SealedMessage". The texts are not checked here: opening does that.
const std::array<json::Field<SealedMessage>, 7>& sealed_message_fields();

// Seals the plaintext (the compact JSON of a signed payload) for the recipient, bound to the
// sender address (trimmed, ASCII-lowercased). The plaintext is wiped and emptied whatever the
// result. Fails with "encryption failed" for an over-long plaintext or a recipient key whose
// shared secret is all zero (anyone could compute the message key); a failing random source
// ends the run with its own error.
Result<SealedPayload> seal_payload(std::span<const std::uint8_t, 32> recipient_public_key, SecretString& plaintext,
                                   std::string_view sender_address);

// Opens the message with the own X25519 private key and checks it: its payload's `from` must
// name verified_from, which then replaces it, and the receive rules must pass at the payload's
// own received_at_ms. The first failing step gives its text; nothing is kept of a failure.
Result<CleartextMailPayload> open_sealed_message(const SealedMessage& message,
                                                 std::span<const std::uint8_t, 32> own_private_key);

}  // namespace zuvek::crypto
