// ChaCha20-Poly1305 as RFC 8439 defines it: 32-byte key, 12-byte nonce, 16-byte tag after
// the ciphertext. The plaintext of an opening is released only after its tag has verified.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/secret.h"

namespace zuvek::crypto {

// Plaintexts of this many bytes or more exceed what the cipher's 32-bit block counter covers.
inline constexpr std::uint64_t kAeadMaxPlaintext = (std::uint64_t{1} << 38) - 64;
inline constexpr std::size_t kAeadTagSize = 16;

// The ciphertext followed by the tag, or nullopt when the plaintext is too long.
std::optional<std::vector<std::uint8_t>> aead_seal(std::span<const std::uint8_t, 32> key,
                                                   std::span<const std::uint8_t, 12> nonce,
                                                   std::span<const std::uint8_t> associated_data,
                                                   std::span<const std::uint8_t> plaintext);

// The plaintext, or nullopt when the input is shorter than a tag, too long, or its tag does not
// match (compared in constant time). Nothing decrypted survives a failure.
std::optional<SecretBytes> aead_open(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 12> nonce,
                                     std::span<const std::uint8_t> associated_data,
                                     std::span<const std::uint8_t> sealed);

}  // namespace zuvek::crypto
