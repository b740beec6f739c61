// Every heap block freed while a message is signed, sealed and opened is searched for the
// secrets in play: the signing seed, its expanded key, the recipient's private key and the
// message body must all have been overwritten before their memory went back, in our buffers
// and inside OpenSSL alike.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include "crypto/digest.h"
#include "crypto/ed25519.h"
#include "crypto/sealed_message.h"
#include "crypto/signing.h"
#include "crypto/x25519.h"
#include "crypto/hex.h"
#include "payload_fixture.h"

namespace {

struct Canaries {
  bool armed = false;
  std::vector<std::string> patterns;  // held in static storage, never freed while armed
  std::string found;
  // For secrets known only afterwards: a copy of every block freed while armed.
  bool keep_freed = false;
  std::vector<std::string> freed;
};
Canaries& canaries() {
  static Canaries* c = new Canaries;
  return *c;
}

void inspect(void* block) {
  Canaries& c = canaries();
  if (block == nullptr || !c.armed) return;
  c.armed = false;  // nothing below may recurse into the check
  const std::size_t size = malloc_usable_size(block);
  for (const std::string& pattern : c.patterns) {
    if (memmem(block, size, pattern.data(), pattern.size()) != nullptr && c.found.empty()) c.found = pattern;
  }
  if (c.keep_freed) c.freed.emplace_back(static_cast<const char*>(block), size);
  c.armed = true;
}

void* crypto_malloc(std::size_t n, const char*, int) { return std::malloc(n); }
void* crypto_realloc(void* p, std::size_t n, const char*, int) {
  inspect(p);
  return std::realloc(p, n);
}
void crypto_free(void* p, const char*, int) {
  inspect(p);
  std::free(p);
}

// OpenSSL accepts its allocator only before its first allocation, so this runs at start-up.
const bool kOpensslHooked = CRYPTO_set_mem_functions(crypto_malloc, crypto_realloc, crypto_free) == 1;

}  // namespace

// The replaced global allocation functions are malloc and free underneath, which GCC cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  inspect(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace zuvek::crypto {
namespace {

using testing_vectors::make_payload;

std::string window(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + at, 12);
}

TEST(SecretWipe, NoSecretSurvivesInFreedMemory) {
  ASSERT_TRUE(kOpensslHooked);
  std::array<std::uint8_t, 32> sender{}, recipient{};
  for (std::size_t i = 0; i < 32; ++i) {
    sender[i] = static_cast<std::uint8_t>(0xA0 ^ (i * 7));
    recipient[i] = static_cast<std::uint8_t>(0x5C ^ (i * 11));
  }
  Sha512Digest expanded = sha512(sender);
  const X25519PublicKey recipient_public = x25519_public_key(recipient);
  const std::string body = "canary body 6b1f0e2d9a7c4e58 that must never reach freed memory unwiped";

  Canaries& c = canaries();
  c.patterns = {window(sender), window(sender, 20), window(recipient), window(recipient, 20), window(expanded),
                window(expanded, 40), body.substr(0, 16), body.substr(40, 16)};
  c.armed = true;
  {
    auto payload = make_payload("ada@mail.example.com", "bob@example.com", "subject", body, 1'700'000'000'000);
    payload.message_id = "msg_" + std::string(32, 'd');
    payload.next = "done";
    sign_payload(sender, payload);
    (void)sign_ed25519(sender, as_bytes("event"));
    (void)derive_ed25519_identity(sender);
    SecretString plaintext = serialize_cleartext_payload(payload);
    auto sealed = seal_payload(recipient_public, plaintext, payload.from);
    ASSERT_TRUE(sealed);
    const SealedMessage message{1, 2, 3, sealed->ephemeral_pubkey, sealed->nonce, sealed->ciphertext_b64, payload.from};
    auto opened = open_sealed_message(message, recipient);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->text.view(), body);
    (void)serialize_cleartext_payload_pretty(*opened);
  }
  c.armed = false;
  wipe_bytes(expanded.data(), expanded.size());
  EXPECT_EQ(c.found, "") << "a freed block held a secret";
}

// The shared secret and the message key of a sealing depend on its fresh ephemeral key, so the
// freed blocks are kept and searched once the message shows that key. Sealing and opening
// derive the same two values; opening is run to success and to a tag failure.
TEST(SecretWipe, NoSharedSecretOrMessageKeySurvivesSealingOrOpening) {
  ASSERT_TRUE(kOpensslHooked);
  std::array<std::uint8_t, 32> recipient{};
  for (std::size_t i = 0; i < 32; ++i) recipient[i] = static_cast<std::uint8_t>(0x3B ^ (i * 13));
  const X25519PublicKey recipient_public = x25519_public_key(recipient);

  Canaries& c = canaries();
  c.patterns.clear();
  c.freed.reserve(4096);
  c.keep_freed = true;
  c.armed = true;
  std::optional<SealedMessage> message;
  {
    auto payload = make_payload("ada@example.org", "bob@example.com", "subject", "body", 1'700'000'000'000);
    SecretString plaintext = serialize_cleartext_payload(payload);
    auto sealed = seal_payload(recipient_public, plaintext, payload.from);
    ASSERT_TRUE(sealed);
    message = SealedMessage{1, 2, 3, sealed->ephemeral_pubkey, sealed->nonce, sealed->ciphertext_b64, payload.from};
    EXPECT_TRUE(open_sealed_message(*message, recipient));
    SealedMessage forged = *message;
    forged.verified_from = "eve@example.org";
    EXPECT_FALSE(open_sealed_message(forged, recipient));
  }
  c.armed = false;
  c.keep_freed = false;

  std::array<std::uint8_t, 32> ephemeral{};
  const auto decoded = hex_decode(message->ephemeral_pubkey).value();
  std::copy(decoded.begin(), decoded.end(), ephemeral.begin());
  const SecretBytes shared = x25519(recipient, ephemeral);
  Sha256Digest key = sha256_concat({shared.span(), ephemeral, recipient_public});
  const std::string secrets[] = {window(shared.span()), window(shared.span(), 20), window(key), window(key, 20)};
  std::size_t holding = 0;
  for (const std::string& block : c.freed)
    for (const std::string& secret : secrets)
      if (block.find(secret) != std::string::npos) ++holding;
  for (std::string& block : c.freed) wipe_string(block);
  c.freed.clear();
  wipe_bytes(key.data(), key.size());
  EXPECT_EQ(holding, 0u) << "a freed block held the shared secret or the message key";
}

}  // namespace
}  // namespace zuvek::crypto
