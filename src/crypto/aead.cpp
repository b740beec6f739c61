#include "crypto/aead.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "crypto/openssl_failure.h"

namespace zuvek::crypto {
namespace {

struct ContextFree {
  // Freeing the context cleanses the key schedule and the Poly1305 state.
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// The library's built-in description of the cipher, copied once into a method of our own so that
// it is used directly: given the built-in one, the library first builds its provider's whole
// table of ciphers (well over a hundred of them) to look this one up, a good half millisecond of
// every run. Should the copy fail, the look-up it is.
const EVP_CIPHER* chacha20_poly1305() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  static const EVP_CIPHER* const cipher = [] {
    const EVP_CIPHER* own = EVP_CIPHER_meth_dup(EVP_chacha20_poly1305());
    return own != nullptr ? own : EVP_chacha20_poly1305();
  }();
#pragma GCC diagnostic pop
  return cipher;
}

Context start(bool encrypt, std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 12> nonce) {
  Context context(EVP_CIPHER_CTX_new());
  require(context != nullptr);
  require(EVP_CipherInit_ex(context.get(), chacha20_poly1305(), nullptr, key.data(), nonce.data(),
                            encrypt ? 1 : 0) == 1);
  return context;
}

// The cipher takes int lengths, so long inputs go in slices. out null: associated data.
void update(EVP_CIPHER_CTX* context, std::uint8_t* out, std::span<const std::uint8_t> in) {
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  for (std::size_t done = 0; done < in.size(); done += kSlice) {
    const std::size_t n = std::min(kSlice, in.size() - done);
    int written = 0;
    require(EVP_CipherUpdate(context, out == nullptr ? nullptr : out + done, &written, in.data() + done,
                             static_cast<int>(n)) == 1);
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> aead_seal(std::span<const std::uint8_t, 32> key,
                                                   std::span<const std::uint8_t, 12> nonce,
                                                   std::span<const std::uint8_t> associated_data,
                                                   std::span<const std::uint8_t> plaintext) {
  if (plaintext.size() >= kAeadMaxPlaintext) return std::nullopt;
  Context context = start(true, key, nonce);
  update(context.get(), nullptr, associated_data);
  std::vector<std::uint8_t> out(plaintext.size() + kAeadTagSize);
  update(context.get(), out.data(), plaintext);
  int written = 0;
  require(EVP_CipherFinal_ex(context.get(), out.data() + plaintext.size(), &written) == 1);
  require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, kAeadTagSize,
                              out.data() + plaintext.size()) == 1);
  return out;
}

std::optional<SecretBytes> aead_open(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 12> nonce,
                                     std::span<const std::uint8_t> associated_data,
                                     std::span<const std::uint8_t> sealed) {
  if (sealed.size() < kAeadTagSize || sealed.size() - kAeadTagSize >= kAeadMaxPlaintext) return std::nullopt;
  const auto ciphertext = sealed.first(sealed.size() - kAeadTagSize);
  std::vector<std::uint8_t> tag(sealed.end() - kAeadTagSize, sealed.end());
  Context context = start(false, key, nonce);
  require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, kAeadTagSize, tag.data()) == 1);
  update(context.get(), nullptr, associated_data);
  // The decrypted bytes stay in this wiped buffer until the tag verifies in the final step.
  SecretBytes plaintext(ciphertext.size());
  update(context.get(), plaintext.data(), ciphertext);
  std::uint8_t none[kAeadTagSize];
  int written = 0;
  if (EVP_CipherFinal_ex(context.get(), none, &written) != 1) return std::nullopt;
  return plaintext;
}

}  // namespace zuvek::crypto
