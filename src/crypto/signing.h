// Signing an outgoing payload in place: the sender's Ed25519 key and the signatures that its
// fields call for, each over its canonical byte string at the payload's received_at_ms.
#pragma once

#include "crypto/ed25519.h"
#include "crypto/payload.h"

namespace zuvek::crypto {

// Sets sender_ed25519_pubkey and sender_signature (version 2 bytes with cc_to, else version 1);
// sender_v3_signature when message_id, in_reply_to or receipt is present, else clears it;
// sender_v4_signature when next or broadcast is present, else clears it. Reads no clock: the
// caller sets received_at_ms first. Cannot fail.
void sign_payload(Seed seed, CleartextMailPayload& payload);

}  // namespace zuvek::crypto
