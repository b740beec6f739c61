/*
 * Routes each proof-of-work call to one of two SHA-256 back ends and does no hashing itself.
 */
#include "crypto/pow_search.h"

#include "crypto/pow_search_internal.h"

namespace zuvek::crypto {

PowEngine best_pow_engine() {
  // The function-local static runs the processor probe on the first call only; later calls,
  // including those made by default arguments, reuse the stored answer.
  static const PowEngine engine =
      pow_detail::has_sha_instructions() ? PowEngine::ShaInstructions : PowEngine::Transform;
  return engine;
}

std::uint32_t pow_attempt_word(std::span<const std::uint8_t, 47> prefix, std::uint64_t nonce, PowEngine engine) {
  // A caller may name ShaInstructions on a processor without them, so support is asked again here
  // and the call falls through to the transform engine.
  if (engine == PowEngine::ShaInstructions && pow_detail::has_sha_instructions())
    return pow_detail::sha_instructions_word(prefix, nonce);
  return pow_detail::transform_word(prefix, nonce);
}

std::optional<std::uint64_t> search_pow_nonce_unless(std::span<const std::uint8_t, 47> prefix,
                                                     std::uint32_t zero_bits, PowStop stop, std::uint64_t first,
                                                     PowEngine engine) {
  if (engine == PowEngine::ShaInstructions && pow_detail::has_sha_instructions())
    return pow_detail::sha_instructions_search(prefix, zero_bits, first, stop);
  return pow_detail::transform_search(prefix, zero_bits, first, stop);
}

std::uint64_t search_pow_nonce(std::span<const std::uint8_t, 47> prefix, std::uint32_t zero_bits, std::uint64_t first,
                               PowEngine engine) {
  // With a null stop both engines leave their loop only by returning a nonce, so the optional
  // holds a value here.
  return *search_pow_nonce_unless(prefix, zero_bits, nullptr, first, engine);
}

}  // namespace zuvek::crypto
