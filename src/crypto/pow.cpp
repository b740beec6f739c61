/*
 * Prepares the proof-of-work searches: each solver packs its inputs into a fixed 47-byte prefix
 * and leaves the search for a nonce to pow_search. The challenge form puts a digest of key and
 * challenge in the middle, the legacy form the key itself.
 */
#include "crypto/pow.h"

#include <array>
#include <cstring>

#include "base/text.h"
#include "crypto/message_id.h"

namespace zuvek::crypto {
namespace {

constexpr std::uint32_t kLegacyBits = 26;

using Prefix = std::array<std::uint8_t, 47>;

// The layout is 7 tag bytes, 32 middle bytes and the number in 8 little-endian bytes; 0x0102 is
// stored as 02 01 and six zeros. The tag must have at least 7 characters.
Prefix attempt_prefix(std::string_view tag, std::span<const std::uint8_t, 32> middle, std::uint64_t number) {
  Prefix prefix{};
  std::memcpy(prefix.data(), tag.data(), 7);
  std::memcpy(prefix.data() + 7, middle.data(), 32);
  for (int i = 0; i < 8; ++i) prefix[39 + i] = static_cast<std::uint8_t>(number >> (8 * i));
  return prefix;
}

}  // namespace

Sha256Digest pow_binding_digest(PowKey key, std::string_view challenge) {
  return sha256_concat({as_bytes("zuvek-ch-bind-v1"), key, as_bytes(trim_whitespace(challenge))});
}

std::optional<std::uint64_t> solve_pow(PowKey key, std::string_view challenge, std::uint32_t bits, PowStop stop) {
  if (bits == 0) return 0;
  const Sha256Digest binding = pow_binding_digest(key, challenge);
  // The difficulty fills the number field, so it is part of what is searched.
  return search_pow_nonce_unless(attempt_prefix("zuvek02", binding, bits), bits, stop);
}

std::uint64_t solve_pow(PowKey key, std::string_view challenge, std::uint32_t bits) {
  // Dereferencing relies on a null stop never ending the search.
  return *solve_pow(key, challenge, bits, nullptr);
}

std::uint64_t solve_legacy_pow_at(PowKey key, std::uint64_t timestamp_ms) {
  return search_pow_nonce(attempt_prefix("zuvek01", key, timestamp_ms), kLegacyBits);
}

std::optional<LegacyPow> solve_legacy_pow(PowKey key, PowStop stop) {
  // Read once, so that the timestamp returned is the one in the prefix.
  const std::uint64_t timestamp = now_ms();
  const auto nonce = search_pow_nonce_unless(attempt_prefix("zuvek01", key, timestamp), kLegacyBits, stop);
  if (!nonce) return std::nullopt;
  return LegacyPow{timestamp, *nonce};
}

}  // namespace zuvek::crypto
