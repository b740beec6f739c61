// Composing one message: the signed payload, its compact JSON (the plaintext that is sealed)
// and the sealed envelope body posted to the send endpoint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"
#include "crypto/payload.h"
#include "crypto/sealed_message.h"
#include "crypto/x25519.h"
#include "messaging/send_request.h"

namespace zuvek::messaging {

// What one payload says besides its addresses.
struct MessageContent {
  std::string_view subject;  // cut to 256 characters inside the payload
  std::string_view text;
  std::string_view message_id;
  const ThreadFields& thread;
};

// The payload from `from` to `to` (with cc_to when given), timed now, signed with the seed,
// written compact. The seed is wiped after signing, the payload's subject and text right
// after writing.
SecretString signed_plaintext(std::string_view from, std::string_view to, std::optional<std::string_view> cc_to,
                              const MessageContent& content, SecretBytes& seed);

// One sealed envelope for one recipient.
struct EnvelopeInputs {
  std::string_view sender;
  std::string_view recipient;
  const crypto::X25519PublicKey& key;
  std::uint64_t size_limit;
  // Team roads name the teammate in the size message: "message exceeds recipient '{}' size limit ({} bytes)".
  bool name_recipient_in_size_error = false;
};

// The compact body {"ciphertext_b64","ephemeral_pubkey","nonce","to"} in a wiped buffer, or
// "message exceeds recipient size limit ({} bytes)" (the limit shown) or "encryption failed".
Result<SecretString> compose_envelope(const EnvelopeInputs& inputs, const MessageContent& content, SecretBytes seed);

// The sealed body's members, then "is_cc":true when asked for, in key order.
SecretString sealed_body(const crypto::SealedPayload& sealed, std::string_view to, bool is_cc);

}  // namespace zuvek::messaging
