// The canonical byte strings of a payload's own fields, at a chosen timestamp: what a signer
// signs and what a receiver verifies.
#pragma once

#include <cstdint>

#include "base/secret.h"
#include "crypto/payload.h"

namespace zuvek::crypto {

// Version 2 when cc_to is present, else version 1.
SecretBytes payload_base_bytes(const CleartextMailPayload& payload, std::uint64_t timestamp);
SecretBytes payload_v3_bytes(const CleartextMailPayload& payload, std::uint64_t timestamp);
SecretBytes payload_v4_bytes(const CleartextMailPayload& payload, std::uint64_t timestamp);

}  // namespace zuvek::crypto
