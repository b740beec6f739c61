// X25519 as RFC 7748 defines it, over 32-byte private keys (scalars, clamped by the function)
// and 32-byte public keys (u-coordinates, any value accepted).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/secret.h"

namespace zuvek::crypto {

using X25519PublicKey = std::array<std::uint8_t, 32>;

// The public key of a private key: X25519 with the base point.
X25519PublicKey x25519_public_key(std::span<const std::uint8_t, 32> private_key);

// The shared secret of a private key and another side's public key. A low-order public key
// gives the 32 zero bytes the function defines; deciding whether that is acceptable is the caller's.
SecretBytes x25519(std::span<const std::uint8_t, 32> private_key, std::span<const std::uint8_t, 32> public_key);

// Both of the above for one private key, which is expanded once: that costs as much as the
// shared secret itself.
struct X25519Agreement {
  X25519PublicKey own_public;
  SecretBytes shared;
};
X25519Agreement x25519_agreement(std::span<const std::uint8_t, 32> private_key,
                                 std::span<const std::uint8_t, 32> public_key);

// True when every byte is zero, read in constant time.
bool is_all_zero(std::span<const std::uint8_t> bytes);

}  // namespace zuvek::crypto
