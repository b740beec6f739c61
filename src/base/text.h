// Text rules shared by every room: white-space trimming, ASCII lowercasing and the check
// for characters that must never reach a label, a role or an attribute value.
#pragma once

#include <string>
#include <string_view>

namespace zuvek {

// True for a code point with the Unicode White_Space property.
bool is_white_space(char32_t code);

// Removes the characters with the Unicode White_Space property from both ends (only there).
// Bytes that are not valid UTF-8 are never removed.
std::string_view trim_whitespace(std::string_view text);

// Maps 'A'..'Z' onto 'a'..'z' and leaves every other byte as it is.
std::string ascii_lowercase(std::string_view text);

// trim_whitespace, then ascii_lowercase: how addresses, peer identifiers and key texts compare.
std::string trim_and_lowercase(std::string_view text);

// True when the text holds a character below U+0020, one of U+007F..U+009F, U+200E, U+200F,
// U+202A..U+202E or U+2066..U+2069.
bool has_control_or_bidi(std::string_view text);

}  // namespace zuvek
