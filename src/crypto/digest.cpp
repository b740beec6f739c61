/*
 * Computes SHA-256 and SHA-512 through OpenSSL's EVP interface. The public functions end in the
 * digest template, which feeds its parts in order into one context. A failing OpenSSL call becomes
 * std::bad_alloc through require, so callers get no error value to test.
 */
#include "crypto/digest.h"

#include <memory>

#include <openssl/evp.h>

#include "crypto/hex.h"
#include "crypto/openssl_failure.h"

namespace zuvek::crypto {
namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// N must equal the output size of md: OpenSSL writes the full digest into out, and the length is
// compared only afterwards.
template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* md, std::initializer_list<std::span<const std::uint8_t>> parts) {
  // The owning pointer frees the context also when a later require throws.
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  require(context != nullptr);
  require(EVP_DigestInit_ex(context.get(), md, nullptr) == 1);
  for (auto part : parts) require(EVP_DigestUpdate(context.get(), part.data(), part.size()) == 1);
  std::array<std::uint8_t, N> out{};
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(context.get(), out.data(), &length) == 1 && length == N);
  return out;
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> bytes) { return digest<32>(EVP_sha256(), {bytes}); }

Sha256Digest sha256_concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  return digest<32>(EVP_sha256(), parts);
}

Sha512Digest sha512(std::span<const std::uint8_t> bytes) { return digest<64>(EVP_sha512(), {bytes}); }

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return hex_encode(sha256(bytes)); }

}  // namespace zuvek::crypto
