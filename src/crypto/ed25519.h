// Ed25519 (the pure form, no context or pre-hash): key derivation from a 32-byte seed,
// signing, and verification of signature texts ("ed25519=" and 128 hex digits).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zuvek::crypto {

using Seed = std::span<const std::uint8_t, 32>;

struct Ed25519Identity {
  std::string key_id;      // the first 16 characters of pubkey_hex
  std::string pubkey_hex;  // the public key as 64 lowercase hex digits
};

// The public key of the seed. Cannot fail; copies of the seed and the expanded key are wiped.
Ed25519Identity derive_ed25519_identity(Seed seed);

// One key made from a seed for several signatures: making it costs as much as a signature.
// The key is wiped when the signer goes.
class Ed25519Signer {
 public:
  explicit Ed25519Signer(Seed seed);
  ~Ed25519Signer();
  Ed25519Signer(const Ed25519Signer&) = delete;
  Ed25519Signer& operator=(const Ed25519Signer&) = delete;

  Ed25519Identity identity() const;
  // As sign_ed25519 with the signer's seed.
  std::string sign(std::span<const std::uint8_t> message) const;

 private:
  struct Held;
  std::unique_ptr<Held> key_;
};

// "ed25519=" followed by the 64-byte signature (R then S) in lowercase hex: 136 characters.
// Deterministic; cannot fail.
std::string sign_ed25519(Seed seed, std::span<const std::uint8_t> message);

// True only when the signature text (with or without one "ed25519=" prefix, hex in either
// case) is a valid signature of message by the key text (64 hex digits). Keys are taken as
// encoded, without canonical or small-order tests; S must be below the group order; R is
// compared as bytes with the recomputed point. Every fault gives false.
bool verify_ed25519_hex(std::string_view pubkey_hex, std::span<const std::uint8_t> message,
                        std::string_view signature_text);

}  // namespace zuvek::crypto
