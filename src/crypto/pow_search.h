// The inner loop of the proofs of work: 55-byte attempts, 47 fixed bytes followed by the
// attempt number (64-bit little-endian), each one SHA-256 compression of a block whose
// padding never changes.
#pragma once

#include <cstdint>
#include <span>

namespace zuvek::crypto {

// The first four digest bytes of one attempt, read as a big-endian number.
std::uint32_t pow_attempt_word(std::span<const std::uint8_t, 47> prefix, std::uint64_t nonce);

// The smallest attempt number from `first` on whose word has at least zero_bits leading zero
// bits (a zero word counts 32). Never ends for more than 32 bits; callers cap the difficulty.
std::uint64_t search_pow_nonce(std::span<const std::uint8_t, 47> prefix, std::uint32_t zero_bits,
                               std::uint64_t first = 0);

}  // namespace zuvek::crypto
