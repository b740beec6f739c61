// The scan both the reader and the writer make over a string's bytes: up to the first quote,
// backslash or control byte, sixteen bytes at a time where the processor has SSE2, else eight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zuvek::json {

inline bool is_plain_string_byte(unsigned char c) { return c != '"' && c != '\\' && c >= 0x20; }

// The position of the first byte at or after pos that is not plain, or text.size().
inline std::size_t end_of_plain_bytes(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i slashes = _mm_set1_epi8('\\');
  const __m128i highest_control = _mm_set1_epi8(0x1F);
  while (pos + 16 <= text.size()) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    // A byte is a control byte when the unsigned minimum with 0x1F leaves it unchanged.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, highest_control), block);
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quotes), _mm_cmpeq_epi8(block, slashes)), control);
    const int found = _mm_movemask_epi8(special);
    if (found != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
    pos += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  while (pos + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof word);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t slash = word ^ (kOnes * '\\');
    // Exact per word: a byte equal to zero after the xor, or below 0x20.
    const std::uint64_t special =
        ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((word - kOnes * 0x20) & ~word);
    if ((special & kHigh) != 0) break;
    pos += 8;
  }
  while (pos < text.size() && is_plain_string_byte(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

}  // namespace zuvek::json
