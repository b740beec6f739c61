// UTF-8 as the system reads it: validity (no overlongs, no surrogates), lossy conversion that
// replaces each maximal invalid subpart with U+FFFD, and decoding for code-point tables.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zuvek {

bool is_valid_utf8(std::string_view bytes);

// A reader's own reason for bytes that are not UTF-8.
inline constexpr std::string_view kNotUtf8Stream = "stream did not contain valid UTF-8";

// One step of decoding at text[i]: the longest prefix that can begin a valid character (at
// least one byte), and whether that prefix is a whole character.
struct Utf8Step {
  std::size_t length;
  bool whole;
};
Utf8Step utf8_step(std::string_view text, std::size_t i);

// The bytes with every maximal invalid subpart replaced by U+FFFD, as a plain or a secret text.
std::string to_utf8_lossy(std::string_view bytes);
template <class Text>
Text to_utf8_lossy_as(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, i);
    if (step.whole)
      out.append(bytes.substr(i, step.length));
    else
      out.append("\xEF\xBF\xBD");
    i += step.length;
  }
  return out;
}

// Decodes the code point of valid UTF-8 text at text[i] and advances i past it.
char32_t next_code_point(std::string_view valid_text, std::size_t& i);

void append_utf8(std::string& out, char32_t code);

// Characters counted by their lead bytes: every byte that is not a continuation byte starts one.
std::size_t char_count(std::string_view text);

// The text up to its (n+1)th character, or all of it.
std::string_view first_chars(std::string_view text, std::size_t n);

}  // namespace zuvek
