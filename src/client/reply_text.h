// Reading reply bytes as text: lossy UTF-8 decoding, the decoder's error texts, words split
// at Unicode white space, and unsigned decimal numbers with the number parser's error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secret.h"

namespace zuvek::client {

// Each invalid UTF-8 sequence (its longest valid-looking prefix) becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The same, for bytes that may hold a secret (a reply body): no plain copy is made.
SecretString utf8_lossy_secret(std::string_view bytes);
// utf8_lossy of the text, made in its own buffer: a large reply body is never held twice.
void utf8_lossy_in_place(SecretString& text);

// Nothing when bytes are valid UTF-8, else "invalid utf-8 sequence of {} bytes from index {}"
// or "incomplete utf-8 byte sequence from index {}" for the first fault.
std::optional<Error> utf8_error(std::string_view bytes);

// The words of text, split at runs of Unicode white space (a byte that is not UTF-8 is part of
// a word); the first max_words of them when there are more.
std::vector<std::string_view> split_whitespace(std::string_view text, std::size_t max_words = SIZE_MAX);

// An optional '+' and decimal digits, at most max: "cannot parse integer from empty string",
// "invalid digit found in string", "number too large to fit in target type".
Result<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);

}  // namespace zuvek::client
