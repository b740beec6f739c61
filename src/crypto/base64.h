// Standard base64 (alphabet A-Z a-z 0-9 + /, '=' padding, no line breaks), decoded strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuvek::crypto {

// Padded to a multiple of four characters.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// The decoded bytes, or nullopt unless the text is canonical: a multiple of four characters
// from the alphabet, '=' only to complete the last group (never more than two, never a group
// of one symbol), and the unused low bits of the last symbol zero. Empty text gives no bytes.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace zuvek::crypto
