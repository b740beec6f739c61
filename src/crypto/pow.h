// The registration proofs of work: solve_pow answers a server's challenge, solve_legacy_pow is
// the self-timed form for a server without challenges. Both return the smallest attempt number
// that meets the difficulty; neither has a limit of its own, but a PowStop can end them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "crypto/digest.h"
#include "crypto/pow_search.h"

namespace zuvek::crypto {

using PowKey = std::span<const std::uint8_t, 32>;

// SHA-256 of "zuvek-ch-bind-v1", the key and the challenge trimmed of white space.
Sha256Digest pow_binding_digest(PowKey key, std::string_view challenge);

// The first attempt whose digest has `bits` leading zero bits; 0 at once for 0 bits. The caller
// refuses difficulties above 30.
std::uint64_t solve_pow(PowKey key, std::string_view challenge, std::uint32_t bits);
// The same, nothing when `stop` ends the search first.
std::optional<std::uint64_t> solve_pow(PowKey key, std::string_view challenge, std::uint32_t bits, PowStop stop);

struct LegacyPow {
  std::uint64_t timestamp_ms = 0;  // now_ms at the start of the search, part of every attempt
  std::uint64_t nonce = 0;
};

// The first attempt whose digest begins with a number at most 63 (26 zero bits); nothing when
// `stop` ends the search first.
std::optional<LegacyPow> solve_legacy_pow(PowKey key, PowStop stop);
// The same search at a given timestamp.
std::uint64_t solve_legacy_pow_at(PowKey key, std::uint64_t timestamp_ms);

}  // namespace zuvek::crypto
