// The two engines behind pow_search.h, one file each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "crypto/pow_search.h"

namespace zuvek::crypto::pow_detail {

using Prefix = std::span<const std::uint8_t, 47>;

// OpenSSL's block compression; always available.
std::uint32_t transform_word(Prefix prefix, std::uint64_t nonce);
std::optional<std::uint64_t> transform_search(Prefix prefix, std::uint32_t zero_bits, std::uint64_t first,
                                              PowStop stop);

// The SHA instructions; only where has_sha_instructions() says so.
bool has_sha_instructions();
std::uint32_t sha_instructions_word(Prefix prefix, std::uint64_t nonce);
std::optional<std::uint64_t> sha_instructions_search(Prefix prefix, std::uint32_t zero_bits, std::uint64_t first,
                                                     PowStop stop);

}  // namespace zuvek::crypto::pow_detail
