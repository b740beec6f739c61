// Hexadecimal text: written in lowercase, read strictly (pairs of 0-9, a-f, A-F and nothing
// else: no white space, no prefix, no separators).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secret.h"

namespace zuvek::crypto {

// Two lowercase digits per byte, high half first.
std::string hex_encode(std::span<const std::uint8_t> bytes);
SecretString hex_encode_secret(std::span<const std::uint8_t> bytes);

// The decoded bytes, or "odd number of hex digits" / "invalid hex digit at position {}"
// (position counted in bytes from 0). Length checks are the caller's.
Result<std::vector<std::uint8_t>> hex_decode(std::string_view text);
Result<SecretBytes> hex_decode_secret(std::string_view text);

}  // namespace zuvek::crypto
