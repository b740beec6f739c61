// The two engines behind pow_search.h, one file each.
#pragma once

#include <cstdint>
#include <span>

namespace zuvek::crypto::pow_detail {

using Prefix = std::span<const std::uint8_t, 47>;

// OpenSSL's block compression; always available.
std::uint32_t transform_word(Prefix prefix, std::uint64_t nonce);
std::uint64_t transform_search(Prefix prefix, std::uint32_t zero_bits, std::uint64_t first);

// The SHA instructions; only where has_sha_instructions() says so.
bool has_sha_instructions();
std::uint32_t sha_instructions_word(Prefix prefix, std::uint64_t nonce);
std::uint64_t sha_instructions_search(Prefix prefix, std::uint32_t zero_bits, std::uint64_t first);

}  // namespace zuvek::crypto::pow_detail
