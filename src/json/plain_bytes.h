// The scan both the reader and the writer make over a string's bytes: up to the first quote,
// backslash or control byte, eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zuvek::json {

inline bool is_plain_string_byte(unsigned char c) { return c != '"' && c != '\\' && c >= 0x20; }

// The position of the first byte at or after pos that is not plain, or text.size().
inline std::size_t end_of_plain_bytes(std::string_view text, std::size_t pos) {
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
