// The inner loop of the proofs of work: 55-byte attempts, 47 fixed bytes followed by the
// attempt number (64-bit little-endian), each one SHA-256 compression of a block whose
// padding never changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zuvek::crypto {

// How attempts are hashed: the processor's SHA instructions, with the rounds that cover only
// fixed bytes done once per search; or OpenSSL's compression of the whole block, everywhere.
enum class PowEngine { ShaInstructions, Transform };

// The fastest engine this processor has.
PowEngine best_pow_engine();

// The first four digest bytes of one attempt, read as a big-endian number.
std::uint32_t pow_attempt_word(std::span<const std::uint8_t, 47> prefix, std::uint64_t nonce,
                               PowEngine engine = best_pow_engine());

// Asked after every kAttemptsPerStopCheck attempts of a search; true ends the search without
// a result. A plain function, so that this room need not know where a stop comes from.
using PowStop = bool (*)();
inline constexpr std::uint64_t kAttemptsPerStopCheck = 4096;

// The smallest attempt number from `first` on whose word has at least zero_bits leading zero
// bits (a zero word counts 32). Never ends for more than 32 bits; callers cap the difficulty.
std::uint64_t search_pow_nonce(std::span<const std::uint8_t, 47> prefix, std::uint32_t zero_bits,
                               std::uint64_t first = 0, PowEngine engine = best_pow_engine());

// The same search, ended without a result when `stop` (null: never) says so.
std::optional<std::uint64_t> search_pow_nonce_unless(std::span<const std::uint8_t, 47> prefix,
                                                     std::uint32_t zero_bits, PowStop stop, std::uint64_t first = 0,
                                                     PowEngine engine = best_pow_engine());

}  // namespace zuvek::crypto
