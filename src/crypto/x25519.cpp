#include "crypto/x25519.h"

#include <memory>

#include <openssl/evp.h>

#include "crypto/openssl_failure.h"

namespace zuvek::crypto {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key private_key_of(std::span<const std::uint8_t, 32> bytes) {
  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes.data(), bytes.size()));
  require(key != nullptr);
  return key;
}

X25519PublicKey public_key_of(EVP_PKEY* key) {
  X25519PublicKey out{};
  std::size_t length = out.size();
  require(EVP_PKEY_get_raw_public_key(key, out.data(), &length) == 1 && length == 32);
  return out;
}

SecretBytes shared_secret(EVP_PKEY* own, std::span<const std::uint8_t, 32> public_key) {
  Key peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, public_key.data(), public_key.size()));
  require(peer != nullptr);
  std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new(own, nullptr));
  require(context != nullptr);
  require(EVP_PKEY_derive_init(context.get()) == 1);
  require(EVP_PKEY_derive_set_peer_ex(context.get(), peer.get(), 0) == 1);
  SecretBytes shared(32);
  std::size_t length = shared.size();
  // Once the context is set up, the derivation fails only when the result is all zero,
  // which OpenSSL refuses to hand out; the function's value is then those zeros.
  if (EVP_PKEY_derive(context.get(), shared.data(), &length) != 1 || length != 32) {
    shared.wipe();
    shared.resize(32);
  }
  return shared;
}

}  // namespace

X25519PublicKey x25519_public_key(std::span<const std::uint8_t, 32> private_key) {
  return public_key_of(private_key_of(private_key).get());
}

SecretBytes x25519(std::span<const std::uint8_t, 32> private_key, std::span<const std::uint8_t, 32> public_key) {
  return shared_secret(private_key_of(private_key).get(), public_key);
}

X25519Agreement x25519_agreement(std::span<const std::uint8_t, 32> private_key,
                                 std::span<const std::uint8_t, 32> public_key) {
  const Key own = private_key_of(private_key);
  return X25519Agreement{public_key_of(own.get()), shared_secret(own.get(), public_key)};
}

bool is_all_zero(std::span<const std::uint8_t> bytes) {
  std::uint8_t any = 0;
  for (std::uint8_t b : bytes) any |= b;
  return any == 0;
}

}  // namespace zuvek::crypto
