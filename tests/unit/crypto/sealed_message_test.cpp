/*
 * Seals payloads for a recipient's X25519 key, opens them again and checks what opening refuses
 * and in which order. The fixture generates two identities; a payload is signed, serialised,
 * sealed with the sender's address as authenticated data and wrapped in an envelope, which a test
 * then alters before opening. Later tests seal bad plaintext with a valid key, so that decryption
 * succeeds and the checks behind it are reached. Two tests do not rely on `seal_payload`: one
 * builds the message from the primitives, the other reads fixture messages.
 */
#include "crypto/sealed_message.h"

#include <functional>

#include <gtest/gtest.h>

#include "crypto/aead.h"
#include "crypto/base64.h"
#include "crypto/digest.h"
#include "crypto/hex.h"
#include "crypto/signing.h"
#include "crypto/x25519.h"
#include "payload_fixture.h"
#include "platform/random.h"

namespace zuvek::crypto {
namespace {

using testing_vectors::key32;
using testing_vectors::make_payload;

// Shared by each failure of the authenticated decryption, since a wrong key, a changed address and
// changed bytes cannot be told apart.
constexpr std::string_view kDecryptionFailed =
    "decryption failed (wrong private key, forged sender AAD, or corrupted ciphertext)";

// One 32-byte secret serves both as Ed25519 seed and as X25519 private key; just the X25519 public
// half is kept, since signing takes the seed.
struct Identity {
  std::array<std::uint8_t, 32> secret{};
  X25519PublicKey x25519{};
  static Identity generate() {
    Identity id;
    // A non-fatal check, because a fatal one cannot be used in a function that returns a value.
    EXPECT_TRUE(platform::fill_random(id.secret));
    id.x25519 = x25519_public_key(id.secret);
    return id;
  }
};

// Two generated identities: the sender signs with its secret as Ed25519 seed and seals for the
// recipient's X25519 key, as the send path does.
class Sealing : public testing::Test {
 protected:
  Identity sender = Identity::generate();
  Identity recipient = Identity::generate();

  CleartextMailPayload signed_payload(const std::function<void(CleartextMailPayload&)>& change = {}) {
    // The spaces and capitals in `from` are deliberate: opening must match it with the vouched
    // address after normalising both.
    auto p = make_payload(" Ada@Mail.Example.com ", "bob@example.com", "hello", "the body\n", 1'700'000'000'000);
    p.message_id = "msg_" + std::string(32, 'c');
    // Runs before signing, so the change is covered by the signatures and a later refusal has
    // another cause.
    if (change) change(p);
    sign_payload(sender.secret, p);
    return p;
  }

  SealedMessage seal(const CleartextMailPayload& payload, std::string_view sender_address = "ada@mail.example.com",
                     std::string_view trailing = "") {
    SecretString plaintext = serialize_cleartext_payload(payload);
    // Added to the plaintext before sealing, so the extra bytes are authenticated and reach the
    // JSON check on opening.
    plaintext.append(trailing);
    auto sealed = seal_payload(recipient.x25519, plaintext, sender_address);
    EXPECT_TRUE(sealed);
    // The envelope's times differ from the payload's 1'700'000'000'000, so verifying signatures
    // with either of them would fail.
    return SealedMessage{9, 1'800'000'000'000, 1'900'000'000'000, sealed->ephemeral_pubkey, sealed->nonce,
                         sealed->ciphertext_b64, std::string(sender_address)};
  }
};

TEST_F(Sealing, RoundTripBindsTheVouchedSender) {
  const CleartextMailPayload payload = signed_payload();
  // Sealed and opened under different spellings of one address; decryption succeeds only if both
  // sides normalise it before using it as authenticated data.
  SealedMessage message = seal(payload, " ADA@mail.example.com");
  message.verified_from = "Ada@Mail.Example.COM\t";
  auto opened = open_sealed_message(message, recipient.secret);
  ASSERT_TRUE(opened) << opened.error().message();
  CleartextMailPayload expected = payload.clone();
  // The opened payload carries the normalised address in place of the sender's own spelling.
  expected.from = "ada@mail.example.com";
  EXPECT_EQ(*opened, expected);

  // 32 key bytes and 12 nonce bytes, at two hex digits each.
  EXPECT_EQ(message.ephemeral_pubkey.size(), 64u);
  EXPECT_EQ(message.nonce.size(), 24u);
  // Hex digits are accepted in capitals too. The cast to unsigned char is needed because `toupper`
  // is undefined for negative values.
  for (std::string* hex : {&message.ephemeral_pubkey, &message.nonce})
    for (char& c : *hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(open_sealed_message(message, recipient.secret));
}

TEST_F(Sealing, EachSealingIsFresh) {
  const CleartextMailPayload payload = signed_payload();
  // The same payload, recipient and address are used twice, so the differences below come from a
  // new ephemeral key and nonce for each sealing.
  const SealedMessage a = seal(payload);
  const SealedMessage b = seal(payload);
  EXPECT_NE(a.ephemeral_pubkey, b.ephemeral_pubkey);
  EXPECT_NE(a.nonce, b.nonce);
  EXPECT_NE(a.ciphertext_b64, b.ciphertext_b64);
}

TEST_F(Sealing, CallersPlaintextIsWipedWhateverTheResult) {
  X25519PublicKey low_order{1};  // the u-coordinate 1 has order 4: the shared secret is zero
  for (const X25519PublicKey* key : {&recipient.x25519, &low_order}) {
    // Long enough to live in an allocated block, so the pointer taken below can still be read
    // after the string is emptied.
    SecretString plaintext("a plaintext longer than the inline buffer of a short string");
    const char* bytes = plaintext.data();
    const std::size_t size = plaintext.size();
    auto sealed = seal_payload(*key, plaintext, "ada@mail.example.com");
    // Sealing works for the recipient's key and fails for the low-order one, so the wipe is
    // checked on both paths.
    EXPECT_EQ(sealed.has_value(), key == &recipient.x25519);
    if (!sealed) {
      EXPECT_EQ(sealed.error().message(), "encryption failed");
    }
    EXPECT_TRUE(plaintext.empty());
    EXPECT_EQ(plaintext.data(), bytes);  // the same block, still owned by the string
    EXPECT_EQ(std::string(bytes, size), std::string(size, '\0'));
  }
}

TEST_F(Sealing, EmptyPlaintextSealsToTheTagAlone) {
  SecretString empty;
  auto sealed = seal_payload(recipient.x25519, empty, "");
  ASSERT_TRUE(sealed);
  // With no plaintext the output is the 16-byte tag: six base64 groups, 24 characters, the last
  // group holding one byte and so ending in "==".
  EXPECT_EQ(sealed->ciphertext_b64.size(), 24u);
  EXPECT_TRUE(sealed->ciphertext_b64.ends_with("=="));
}

TEST_F(Sealing, OpeningRefusesInStepOrder) {
  const SealedMessage good = seal(signed_payload());
  using Change = std::function<void(SealedMessage&)>;
  // Counts from the end, where the 16-byte tag lies: 1 hits the last byte of the tag and 17 the
  // last byte of the ciphertext proper.
  const auto flip_ciphertext_byte = [](std::size_t from_end) {
    return [from_end](SealedMessage& m) {
      auto bytes = base64_decode(m.ciphertext_b64).value();
      bytes[bytes.size() - from_end] ^= 0x01;
      m.ciphertext_b64 = base64_encode(bytes);
    };
  };
  const std::string body_b64 = good.ciphertext_b64;
  struct Case { const char* name; Change change; std::string_view error; };
  // Encoding errors come before length errors: 63 digits are not valid hex, while 62 and 66 decode
  // to 31 and 33 bytes and fail by length, as the empty key does. Base64 is strict about padding,
  // line breaks, alphabet and unused bits: 20 bytes encode to 28 characters, and cutting to 27
  // drops the one "=". Valid base64 shorter than the 16-byte tag, even an empty string, is
  // reported as a failed decryption. The changed digits stay valid hex, so those cases get past
  // the parsing.
  const Case cases[] = {
      {"ephemeral key after a space", [](auto& m) { m.ephemeral_pubkey = " " + m.ephemeral_pubkey; }, "invalid ephemeral_pubkey"},
      {"ephemeral key of 63 digits", [](auto& m) { m.ephemeral_pubkey.pop_back(); }, "invalid ephemeral_pubkey"},
      {"ephemeral key of 62 digits", [](auto& m) { m.ephemeral_pubkey.resize(62); }, "invalid ephemeral_pubkey len"},
      {"ephemeral key of 66 digits", [](auto& m) { m.ephemeral_pubkey += "00"; }, "invalid ephemeral_pubkey len"},
      {"empty ephemeral key", [](auto& m) { m.ephemeral_pubkey.clear(); }, "invalid ephemeral_pubkey len"},
      {"nonce with a space", [](auto& m) { m.nonce += " "; }, "invalid nonce hex"},
      {"nonce not hex", [](auto& m) { m.nonce[0] = 'g'; }, "invalid nonce hex"},
      {"nonce of 22 digits", [](auto& m) { m.nonce.resize(22); }, "invalid nonce length"},
      {"nonce of 26 digits", [](auto& m) { m.nonce += "ab"; }, "invalid nonce length"},
      {"base64 without padding", [](auto& m) { m.ciphertext_b64 = base64_encode(std::vector<std::uint8_t>(20)).substr(0, 27); },
       "invalid base64 ciphertext"},
      {"base64 with a line break", [](auto& m) { m.ciphertext_b64.insert(4, "\n"); }, "invalid base64 ciphertext"},
      {"base64 url-safe", [](auto& m) { m.ciphertext_b64 = "-_-_" + m.ciphertext_b64.substr(4); }, "invalid base64 ciphertext"},
      {"base64 with unused bits set", [](auto& m) { m.ciphertext_b64 = "AAAAAAAAAAAAAAAAAAAAAB=="; }, "invalid base64 ciphertext"},
      {"empty ciphertext", [](auto& m) { m.ciphertext_b64.clear(); }, kDecryptionFailed},
      {"fifteen bytes", [](auto& m) { m.ciphertext_b64 = base64_encode(std::vector<std::uint8_t>(15)); }, kDecryptionFailed},
      {"ciphertext byte changed", flip_ciphertext_byte(17), kDecryptionFailed},
      {"tag byte changed", flip_ciphertext_byte(1), kDecryptionFailed},
      {"nonce changed", [](auto& m) { m.nonce[23] = m.nonce[23] == '0' ? '1' : '0'; }, kDecryptionFailed},
      {"ephemeral key changed", [](auto& m) { m.ephemeral_pubkey[0] = m.ephemeral_pubkey[0] == '0' ? '1' : '0'; }, kDecryptionFailed},
      {"another vouched sender", [](auto& m) { m.verified_from = "eve@mail.example.com"; }, kDecryptionFailed},
      {"vouched sender differing in non-ASCII case", [](auto& m) { m.verified_from = "\xc3\x89ve@mail.example.com"; },
       kDecryptionFailed},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so changes do not add up.
    SealedMessage message = good;
    c.change(message);
    auto opened = open_sealed_message(message, recipient.secret);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error().message(), c.error) << c.name;
  }
  // Nothing in the message is altered here; the wrong private key alone must lead to the same
  // error.
  const Identity stranger = Identity::generate();
  EXPECT_EQ(open_sealed_message(good, stranger.secret).error().message(), kDecryptionFailed);
}

TEST_F(Sealing, OpeningChecksThePlaintext) {
  // Turns the outcome into one string, so success and each refusal can be compared in the same
  // way.
  const auto fails = [&](const SealedMessage& m) {
    auto opened = open_sealed_message(m, recipient.secret);
    return opened ? std::string("opened") : opened.error().message();
  };
  // White space after the JSON value is allowed; the two cases below show that a further brace or
  // a zero byte is not.
  EXPECT_EQ(fails(seal(signed_payload(), "ada@mail.example.com", " \r\n\t")), "opened");
  EXPECT_EQ(fails(seal(signed_payload(), "ada@mail.example.com", "\n}")), "invalid decrypted JSON payload");
  // The explicit length is needed: built from the literal alone, the view would end before the
  // zero byte and be empty.
  EXPECT_EQ(fails(seal(signed_payload(), "ada@mail.example.com", std::string_view("\0", 1))),
            "invalid decrypted JSON payload");

  // Sealed directly because `seal` takes a payload and could not produce cut-off JSON. It
  // decrypts, and then fails to parse.
  SecretString not_json("{\"from\":");
  auto sealed = seal_payload(recipient.x25519, not_json, "ada@mail.example.com");
  SealedMessage m{1, 2, 3, sealed->ephemeral_pubkey, sealed->nonce, sealed->ciphertext_b64, "ada@mail.example.com"};
  EXPECT_EQ(fails(m), "invalid decrypted JSON payload");

  auto stamped = signed_payload();
  // Set after signing. The field is refused for being present in a received message, whatever its
  // value.
  stamped.signed_at_ms = 5;
  EXPECT_EQ(fails(seal(stamped)), "unexpected signed_at_ms field in wire payload");

  // Signed with the sender's key and sealed under ada's address, so decryption succeeds; the
  // mismatch with the inner `from` is what gets caught.
  auto spoofed = signed_payload([](auto& p) { p.from = "eve@mail.example.com"; });
  EXPECT_EQ(fails(seal(spoofed)), "sender spoofing detected: inner payload 'from' does not match authenticated sender");

  // 250 + 17 = 267 bytes, over the limit of 254. The same address is vouched for, so the spoofing
  // check has nothing to object to and the syntax rule answers.
  const std::string long_address = std::string(250, 'a') + "@mail.example.com";
  auto oversized = signed_payload([&](auto& p) { p.from = long_address; });
  EXPECT_EQ(fails(seal(oversized, long_address)), "invalid or oversized sender 'from' address in payload");

  // Shows that the payload rules still run after a successful decryption: a matching vouched
  // address does not replace the signature.
  auto unsigned_internal = make_payload("ada@mail.example.com", "bob@example.com", "s", "t", 1);
  EXPECT_EQ(fails(seal(unsigned_internal)), "missing mandatory Ed25519 signature on internal user message");
}

TEST_F(Sealing, SignaturesUseThePayloadsOwnTime) {
  // The envelope's time differs from the signing time; opening verifies with the latter.
  SealedMessage message = seal(signed_payload());
  message.received_at_ms = 1;
  auto opened = open_sealed_message(message, recipient.secret);
  ASSERT_TRUE(opened) << opened.error().message();
  // The opened payload keeps its own time; the envelope's value is not written over it.
  EXPECT_EQ(opened->received_at_ms, 1'700'000'000'000u);
}

// Sealing refuses a recipient key whose shared secret is zero; opening takes the secret as the
// function computes it, so a sender that chose a low-order ephemeral key is still read.
TEST_F(Sealing, OpeningUsesAZeroSharedSecretAsComputed) {
  // Both u-coordinates are low-order points, for which X25519 yields 32 zero bytes whatever the
  // private key.
  for (const std::uint8_t low_order_u : {0, 1}) {
    const X25519PublicKey ephemeral{low_order_u};
    const std::array<std::uint8_t, 32> zero_secret{};
    // The message key is the SHA-256 of the shared secret, the ephemeral key and the recipient's
    // public key, in this order. It is built by hand because `seal_payload` would refuse such a
    // secret.
    const Sha256Digest key = sha256_concat({zero_secret, ephemeral, recipient.x25519});
    const std::array<std::uint8_t, 12> nonce{7};
    const SecretString plaintext = serialize_cleartext_payload(signed_payload());
    const auto sealed = aead_seal(key, nonce, as_bytes("ada@mail.example.com"), as_bytes(plaintext.view()));
    ASSERT_TRUE(sealed);
    const SealedMessage message{1, 2, 3, hex_encode(ephemeral), hex_encode(nonce), base64_encode(*sealed),
                                "ada@mail.example.com"};
    auto opened = open_sealed_message(message, recipient.secret);
    ASSERT_TRUE(opened) << int{low_order_u} << ": " << opened.error().message();
    EXPECT_EQ(opened->text.view(), "the body\n");
  }
}

// Messages sealed by an independent implementation of the format.
TEST(OpenSealedMessage, OpensTheFixtureMessages) {
  const auto vectors = testing_vectors::load_vectors("sealed.txt");
  ASSERT_FALSE(vectors.empty());
  for (const auto& v : vectors) {
    const SealedMessage message{1, 2, 3, v.text("ephemeral_pubkey"), v.text("nonce"), v.text("ciphertext_b64"),
                                v.text("verified_from")};
    auto opened = open_sealed_message(message, key32(v.text("recipient")));
    // This message decrypts, but a zero byte follows its JSON, so it is refused as in the
    // trailing-byte case above.
    if (v.label == "signed_then_zero_byte") {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().message(), "invalid decrypted JSON payload");
      continue;
    }
    ASSERT_TRUE(opened) << v.label << ": " << opened.error().message();
    EXPECT_EQ(opened->from, "alice@mail.example.com");
    // The UTF-8 bytes of é and of a snowman must come through decryption and JSON unchanged.
    EXPECT_EQ(opened->text.view(), "caf\xc3\xa9 \xe2\x98\x83\n");
    std::string id = "msg_";
    // Sixteen times "ab" gives the 32 hex digits of the id.
    for (int i = 0; i < 16; ++i) id += "ab";
    EXPECT_EQ(opened->message_id, id);
  }
}

}  // namespace
}  // namespace zuvek::crypto
