#include "crypto/signing.h"

#include "crypto/payload_bytes.h"

namespace zuvek::crypto {

void sign_payload(Seed seed, CleartextMailPayload& payload) {
  const std::uint64_t t = payload.received_at_ms;
  const Ed25519Signer signer(seed);
  payload.sender_ed25519_pubkey = signer.identity().pubkey_hex;
  payload.sender_signature = signer.sign(payload_base_bytes(payload, t).span());
  payload.sender_v3_signature.reset();
  if (payload.message_id || payload.in_reply_to || payload.receipt)
    payload.sender_v3_signature = signer.sign(payload_v3_bytes(payload, t).span());
  payload.sender_v4_signature.reset();
  if (payload.next || payload.broadcast) payload.sender_v4_signature = signer.sign(payload_v4_bytes(payload, t).span());
}

}  // namespace zuvek::crypto
