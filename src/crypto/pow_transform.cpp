#include <bit>
#include <cstring>

#include "crypto/pow_search_internal.h"

// SHA256_Transform is deprecated since OpenSSL 3.0, yet it is the one way to run the bare
// compression (with the processor's SHA instructions where it finds them) without a digest
// context per attempt. This file alone uses it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace zuvek::crypto::pow_detail {
namespace {

constexpr std::size_t kNonceOffset = 47;

class AttemptBlock {
 public:
  explicit AttemptBlock(Prefix prefix) {
    std::memcpy(block_, prefix.data(), prefix.size());
    block_[55] = 0x80;
    // The message length, 440 bits, big-endian in the last eight bytes.
    block_[62] = 440 >> 8;
    block_[63] = 440 & 0xFF;
    SHA256_Init(&initial_);
  }

  std::uint32_t word(std::uint64_t nonce) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(block_ + kNonceOffset, &nonce, sizeof nonce);  // one store per attempt
    } else {
      for (int i = 0; i < 8; ++i) block_[kNonceOffset + i] = static_cast<unsigned char>(nonce >> (8 * i));
    }
    std::memcpy(work_.h, initial_.h, sizeof work_.h);
    SHA256_Transform(&work_, block_);
    return work_.h[0];
  }

 private:
  unsigned char block_[64] = {};
  SHA256_CTX initial_{};
  SHA256_CTX work_{};
};

}  // namespace

std::uint32_t transform_word(Prefix prefix, std::uint64_t nonce) { return AttemptBlock(prefix).word(nonce); }

std::optional<std::uint64_t> transform_search(Prefix prefix, std::uint32_t zero_bits, std::uint64_t first,
                                              PowStop stop) {
  AttemptBlock block(prefix);
  for (std::uint64_t nonce = first;;) {
    for (const std::uint64_t run_end = nonce + kAttemptsPerStopCheck; nonce != run_end; ++nonce) {
      if (static_cast<std::uint32_t>(std::countl_zero(block.word(nonce))) >= zero_bits) return nonce;
    }
    if (stop != nullptr && stop()) return std::nullopt;
  }
}

}  // namespace zuvek::crypto::pow_detail
