/*
 * Encrypts a payload for one recipient under a key made from a fresh X25519 pair, and reverses
 * this for a delivered message. Both directions derive the message key through message_key and
 * bind the normalised sender address as associated data, so a change to either must be made on
 * both sides. Opening goes on after decryption: it parses the JSON, ties the inner sender to the
 * authenticated one and runs the receive rules, and only then returns the payload.
 */
#include "crypto/sealed_message.h"

#include "base/address.h"
#include "base/text.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "crypto/digest.h"
#include "crypto/hex.h"
#include "crypto/receive_rules.h"
#include "crypto/x25519.h"
#include "json/reader.h"
#include "platform/random.h"

namespace zuvek::crypto {
namespace {

using json::read_member;

// One text covers every cause, because a failed tag check does not tell which of the inputs was
// wrong.
constexpr std::string_view kDecryptionFailed =
    "decryption failed (wrong private key, forged sender AAD, or corrupted ciphertext)";

const std::array<json::Field<SealedMessage>, 7> kSealedMessageFields = {{
    {"msg_id", true, read_member<&SealedMessage::msg_id>},
    {"received_at_ms", true, read_member<&SealedMessage::received_at_ms>},
    {"expires_at_ms", true, read_member<&SealedMessage::expires_at_ms>},
    {"ephemeral_pubkey", true, read_member<&SealedMessage::ephemeral_pubkey>},
    {"nonce", true, read_member<&SealedMessage::nonce>},
    {"ciphertext_b64", true, read_member<&SealedMessage::ciphertext_b64>},
    {"verified_from", true, read_member<&SealedMessage::verified_from>},
}};

// Wipes and empties the caller's plaintext on every way out of sealing.
struct PlaintextWipe {
  // A reference to the caller's own string, so the destructor clears that string and not a copy.
  SecretString& plaintext;
  ~PlaintextWipe() { plaintext.wipe(); }
};

// SHA-256 of the shared secret, the ephemeral public key and the recipient's public key.
SecretBytes message_key(const SecretBytes& shared, std::span<const std::uint8_t, 32> ephemeral,
                        std::span<const std::uint8_t, 32> recipient) {
  // The order of the three parts is part of the format. The sealer passes its fresh public key and
  // the recipient's; the opener passes the received key and the public key derived from its
  // private one, which gives the same 96 bytes.
  Sha256Digest digest = sha256_concat({shared.span(), ephemeral, recipient});
  SecretBytes key(digest);
  // The digest array is the key itself in ordinary memory, so it is cleared before it goes out of
  // scope.
  wipe_bytes(digest.data(), digest.size());
  return key;
}

// Decodes a hex text of exactly N bytes: bad_text when it is no hex, bad_length otherwise.
template <std::size_t N>
Result<std::array<std::uint8_t, N>> fixed_hex(std::string_view text, std::string_view bad_text,
                                              std::string_view bad_length) {
  auto bytes = hex_decode(text);
  if (!bytes) return Error(std::string(bad_text));
  // Valid hex of the wrong size ends here: 62 digits decode to 31 bytes, which is not the 32 asked
  // for.
  if (bytes->size() != N) return Error(std::string(bad_length));
  std::array<std::uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// The reader works on a view into the secret buffer, so the plaintext must outlive the parsing.
// Parsing and finish() must both succeed, and either failure gives the same text.
Result<CleartextMailPayload> read_plaintext(const SecretBytes& plaintext) {
  const std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  json::Reader reader(text);
  auto payload = deserialize_cleartext_payload_bytes(reader);
  if (!payload || !reader.finish()) return Error("invalid decrypted JSON payload");
  return payload;
}

}  // namespace

const std::array<json::Field<SealedMessage>, 7>& sealed_message_fields() { return kSealedMessageFields; }

Result<SealedPayload> seal_payload(std::span<const std::uint8_t, 32> recipient_public_key, SecretString& plaintext,
                                   std::string_view sender_address) {
  // Declared before the first step that can fail, so that early returns wipe the plaintext too.
  PlaintextWipe wipe{plaintext};
  SecretBytes ephemeral(32);
  ZUVEK_CHECK(platform::fill_random(ephemeral.span()));
  // The one-time private key stays in a SecretBytes buffer and is not part of the result; the
  // recipient needs only its public half.
  const auto ephemeral_private = ephemeral.span().first<32>();
  const X25519Agreement agreement = x25519_agreement(ephemeral_private, recipient_public_key);
  const X25519PublicKey& ephemeral_public = agreement.own_public;
  if (is_all_zero(agreement.shared.span())) return Error("encryption failed");
  const SecretBytes key = message_key(agreement.shared, ephemeral_public, recipient_public_key);
  std::array<std::uint8_t, 12> nonce{};
  ZUVEK_CHECK(platform::fill_random(nonce));
  const std::string associated_data = trim_and_lowercase(sender_address);
  auto sealed = aead_seal(key.span().first<32>(), nonce, as_bytes(associated_data), as_bytes(plaintext.view()));
  if (!sealed) return Error("encryption failed");
  return SealedPayload{hex_encode(ephemeral_public), hex_encode(nonce), base64_encode(*sealed)};
}

Result<CleartextMailPayload> open_sealed_message(const SealedMessage& message,
                                                 std::span<const std::uint8_t, 32> own_private_key) {
  const X25519PublicKey own_public = x25519_public_key(own_private_key);
  // Fields are decoded in the order they are needed, so a message with both a bad key and a bad
  // nonce reports the key.
  ZUVEK_TRY(const auto ephemeral,
            fixed_hex<32>(message.ephemeral_pubkey, "invalid ephemeral_pubkey", "invalid ephemeral_pubkey len"));
  // Used as computed: a low-order ephemeral key only harms the sender who chose it.
  const SecretBytes shared = x25519(own_private_key, ephemeral);
  const SecretBytes key = message_key(shared, ephemeral, own_public);
  ZUVEK_TRY(const auto nonce, fixed_hex<12>(message.nonce, "invalid nonce hex", "invalid nonce length"));
  const auto sealed = base64_decode(message.ciphertext_b64);
  if (!sealed) return Error("invalid base64 ciphertext");
  const std::string associated_data = trim_and_lowercase(message.verified_from);
  const auto plaintext = aead_open(key.span().first<32>(), nonce, as_bytes(associated_data), *sealed);
  if (!plaintext) return Error(std::string(kDecryptionFailed));

  ZUVEK_TRY(CleartextMailPayload payload, read_plaintext(*plaintext));
  // Received payloads are verified at received_at_ms; signed_at_ms belongs to stored payloads, so
  // one that arrives inside a sealed message is refused.
  if (payload.signed_at_ms) return Error("unexpected signed_at_ms field in wire payload");
  // Decryption proves only that the sealer used the authenticated address as associated data. The
  // `from` inside the JSON is separate text and has to be compared on its own.
  if (trim_and_lowercase(payload.from) != associated_data)
    return Error("sender spoofing detected: inner payload 'from' does not match authenticated sender");
  if (!is_valid_email(associated_data)) return Error("invalid or oversized sender 'from' address in payload");
  // Replaced before verify_payload, so the rules judge the same sender text that the caller
  // receives.
  payload.from = associated_data;
  ZUVEK_CHECK(verify_payload(payload, payload.received_at_ms));
  return payload;
}

}  // namespace zuvek::crypto
