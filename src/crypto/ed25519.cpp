/*
 * Signs and verifies with Ed25519 through OpenSSL, with keys and signatures exchanged as hex text.
 * A signer turns its seed into an OpenSSL key once and uses it for identity and for each
 * signature; the free functions build a temporary signer for a single call. Verification keeps no
 * state: it decodes both texts, checks their sizes and then asks OpenSSL. When signing, a failed
 * library call throws through require, while malformed input to verification gives false.
 */
#include "crypto/ed25519.h"

#include <array>
#include <memory>

#include <openssl/evp.h>

#include "base/secret.h"
#include "crypto/hex.h"
#include "crypto/openssl_failure.h"

namespace zuvek::crypto {
namespace {

constexpr std::string_view kSignaturePrefix = "ed25519=";

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// OpenSSL keeps the seed in secure-cleared memory and wipes it when the key is freed.
Key private_key(Seed seed) {
  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  require(key != nullptr);
  return key;
}

}  // namespace

// Defined here so that the header needs no OpenSSL types.
struct Ed25519Signer::Held {
  Key key;
};

Ed25519Signer::Ed25519Signer(Seed seed) : key_(std::make_unique<Held>(Held{private_key(seed)})) {}

// Defaulted here rather than in the header because unique_ptr can delete Held only where that type
// is complete.
Ed25519Signer::~Ed25519Signer() = default;

Ed25519Identity Ed25519Signer::identity() const {
  std::array<std::uint8_t, 32> public_key{};
  std::size_t length = public_key.size();
  // The length goes in as the buffer's capacity and comes back as the number of bytes written.
  require(EVP_PKEY_get_raw_public_key(key_->key.get(), public_key.data(), &length) == 1 && length == 32);
  std::string pubkey_hex = hex_encode(public_key);
  // Braced initialisers run from left to right, so substr copies its 16 characters before the move
  // takes the string away.
  return Ed25519Identity{pubkey_hex.substr(0, 16), std::move(pubkey_hex)};
}

std::string Ed25519Signer::sign(std::span<const std::uint8_t> message) const {
  Context context(EVP_MD_CTX_new());
  require(context != nullptr);
  // No digest is named because Ed25519 does its own hashing; the message must then go in whole
  // through the one-shot EVP_DigestSign.
  require(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_->key.get()) == 1);
  std::array<std::uint8_t, 64> signature{};
  std::size_t length = signature.size();
  require(EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) == 1 &&
          length == 64);
  return std::string(kSignaturePrefix) + hex_encode(signature);
}

Ed25519Identity derive_ed25519_identity(Seed seed) { return Ed25519Signer(seed).identity(); }

std::string sign_ed25519(Seed seed, std::span<const std::uint8_t> message) {
  return Ed25519Signer(seed).sign(message);
}

bool verify_ed25519_hex(std::string_view pubkey_hex, std::span<const std::uint8_t> message,
                        std::string_view signature_text) {
  // Only one prefix is removed; a second one stays in the text and fails as hex.
  if (signature_text.starts_with(kSignaturePrefix)) signature_text.remove_prefix(kSignaturePrefix.size());
  auto public_key = hex_decode(pubkey_hex);
  if (!public_key || public_key->size() != 32) return false;
  auto signature = hex_decode(signature_text);
  if (!signature || signature->size() != 64) return false;
  // OpenSSL's verifier is the cofactorless check with S below the group order, and it takes
  // the key bytes as given; the edge-vector tests pin that behaviour.
  Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key->data(), public_key->size()));
  if (key == nullptr) return false;
  Context context(EVP_MD_CTX_new());
  require(context != nullptr);
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // OpenSSL reports a match only as 1; zero and negative results both become false.
  return EVP_DigestVerify(context.get(), signature->data(), signature->size(), message.data(), message.size()) == 1;
}

}  // namespace zuvek::crypto
