// SHA-256 on the processor's SHA instructions, specialised to the proof-of-work block: the
// first ten rounds read only the fixed prefix, so they run once per search, and the words
// that hold the attempt number are built in registers instead of being stored and reloaded.
#include <bit>

#include "crypto/pow_search_internal.h"

#if defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

#define ZUVEK_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace zuvek::crypto::pow_detail {
namespace {

alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

ZUVEK_SHA_TARGET inline __m128i round_constants(int group) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group]));
}

// Two rounds on the low half of msg, two on the high half. The state is held as the pair
// (ABEF, CDGH) that the instructions work on.
ZUVEK_SHA_TARGET inline void four_rounds(__m128i& abef, __m128i& cdgh, __m128i words, int group) {
  __m128i msg = _mm_add_epi32(words, round_constants(group));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(msg, 0x0E));
}

// Words 4g..4g+3 of the schedule from the four groups before them.
ZUVEK_SHA_TARGET inline __m128i next_words(__m128i w4_back_msg1, __m128i w2_back, __m128i w1_back) {
  __m128i sum = _mm_add_epi32(w4_back_msg1, _mm_alignr_epi8(w1_back, w2_back, 4));
  return _mm_sha256msg2_epu32(sum, w1_back);
}

std::uint32_t big_endian_word(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

class ShaBlock {
 public:
  ZUVEK_SHA_TARGET explicit ShaBlock(Prefix prefix) {
    std::uint32_t w[11];
    for (int i = 0; i < 11; ++i) w[i] = big_endian_word(prefix.data() + 4 * i);
    words_[0] = _mm_set_epi32(static_cast<int>(w[3]), static_cast<int>(w[2]), static_cast<int>(w[1]), static_cast<int>(w[0]));
    words_[1] = _mm_set_epi32(static_cast<int>(w[7]), static_cast<int>(w[6]), static_cast<int>(w[5]), static_cast<int>(w[4]));
    w8_ = w[8];
    w9_ = w[9];
    w10_ = w[10];
    // Word 11 is prefix bytes 44 to 46 and the attempt number's lowest byte.
    w11_high_ = std::uint32_t{prefix[44]} << 24 | std::uint32_t{prefix[45]} << 16 | std::uint32_t{prefix[46]} << 8;
    msg1_01_ = _mm_sha256msg1_epu32(words_[0], words_[1]);

    // The initial hash value as (ABEF, CDGH).
    initial_abef_ = _mm_set_epi32(0x6a09e667, static_cast<int>(0xbb67ae85), 0x510e527f, static_cast<int>(0x9b05688c));
    abef_ = initial_abef_;
    cdgh_ = _mm_set_epi32(0x3c6ef372, static_cast<int>(0xa54ff53a), 0x1f83d9ab, 0x5be0cd19);
    four_rounds(abef_, cdgh_, words_[0], 0);
    four_rounds(abef_, cdgh_, words_[1], 1);
    // Rounds 8 and 9 read words 8 and 9 alone.
    const __m128i msg = _mm_add_epi32(_mm_set_epi32(0, 0, static_cast<int>(w9_), static_cast<int>(w8_)), round_constants(2));
    cdgh_ = _mm_sha256rnds2_epu32(cdgh_, abef_, msg);
    std::swap(abef_, cdgh_);
  }

  // The first digest word of one attempt. (Interleaving several attempts gains nothing: the
  // SHA unit, not the latency of its steps, bounds the speed.)
  ZUVEK_SHA_TARGET std::uint32_t word(std::uint64_t nonce) const {
    const auto byte = [nonce](int i) { return static_cast<std::uint32_t>(nonce >> (8 * i)) & 0xFF; };
    const std::uint32_t w11 = w11_high_ | byte(0);
    const std::uint32_t w12 = byte(1) << 24 | byte(2) << 16 | byte(3) << 8 | byte(4);
    const std::uint32_t w13 = byte(5) << 24 | byte(6) << 16 | byte(7) << 8 | 0x80;
    __m128i w[16];
    w[1] = words_[1];
    w[2] = _mm_set_epi32(static_cast<int>(w11), static_cast<int>(w10_), static_cast<int>(w9_), static_cast<int>(w8_));
    w[3] = _mm_set_epi32(440, 0, static_cast<int>(w13), static_cast<int>(w12));
    // Rounds 10 and 11: the old A, B, E, F become C, D, G, H.
    const __m128i msg = _mm_add_epi32(w[2], round_constants(2));
    __m128i abef = _mm_sha256rnds2_epu32(cdgh_, abef_, _mm_shuffle_epi32(msg, 0x0E));
    __m128i cdgh = abef_;
    four_rounds(abef, cdgh, w[3], 3);
    w[4] = next_words(msg1_01_, w[2], w[3]);
    four_rounds(abef, cdgh, w[4], 4);
    for (int g = 5; g < 16; ++g) {
      w[g] = next_words(_mm_sha256msg1_epu32(w[g - 4], w[g - 3]), w[g - 2], w[g - 1]);
      four_rounds(abef, cdgh, w[g], g);
    }
    // A, the first digest word, stands in the highest lane.
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_add_epi32(abef, initial_abef_), 3));
  }

 private:
  __m128i words_[2];
  __m128i msg1_01_;
  __m128i initial_abef_;
  __m128i abef_, cdgh_;  // after round 9
  std::uint32_t w8_, w9_, w10_, w11_high_;
};

}  // namespace

bool has_sha_instructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool vector_ops = (c & bit_SSSE3) != 0 && (c & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return vector_ops && (b & (1u << 29)) != 0;
}

ZUVEK_SHA_TARGET std::uint32_t sha_instructions_word(Prefix prefix, std::uint64_t nonce) {
  return ShaBlock(prefix).word(nonce);
}

ZUVEK_SHA_TARGET std::optional<std::uint64_t> sha_instructions_search(Prefix prefix, std::uint32_t zero_bits,
                                                                      std::uint64_t first, PowStop stop) {
  const ShaBlock block(prefix);
  for (std::uint64_t nonce = first;;) {
    for (const std::uint64_t run_end = nonce + kAttemptsPerStopCheck; nonce != run_end; ++nonce) {
      if (static_cast<std::uint32_t>(std::countl_zero(block.word(nonce))) >= zero_bits) return nonce;
    }
    if (stop != nullptr && stop()) return std::nullopt;
  }
}

}  // namespace zuvek::crypto::pow_detail

#else

namespace zuvek::crypto::pow_detail {

bool has_sha_instructions() { return false; }
std::uint32_t sha_instructions_word(Prefix prefix, std::uint64_t nonce) { return transform_word(prefix, nonce); }
std::optional<std::uint64_t> sha_instructions_search(Prefix prefix, std::uint32_t zero_bits, std::uint64_t first,
                                                     PowStop stop) {
  return transform_search(prefix, zero_bits, first, stop);
}

}  // namespace zuvek::crypto::pow_detail

#endif
