// SHA-256 and SHA-512 of byte strings, and the lowercase hex text of a SHA-256 digest.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zuvek::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha512Digest = std::array<std::uint8_t, 64>;

// Views text as its bytes.
inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
inline Sha256Digest sha256(std::string_view text) { return sha256(as_bytes(text)); }

// The digest of the parts one after another, as if concatenated.
Sha256Digest sha256_concat(std::initializer_list<std::span<const std::uint8_t>> parts);

// A SHA-512 digest of secret input is itself secret: the caller wipes it.
Sha512Digest sha512(std::span<const std::uint8_t> bytes);

// The SHA-256 digest as 64 lowercase hex digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
inline std::string sha256_hex(std::string_view text) { return sha256_hex(as_bytes(text)); }

}  // namespace zuvek::crypto
