/*
 * Decodes hex key text and decides whether a peer's key can be used. A peer key has to decode, be
 * 32 bytes long and give a non-zero X25519 result against a fresh private key; the first of these
 * tests that fails sets the verdict. A caller turns a verdict other than Usable into an error with
 * peer_key_error. The signing seed goes through the same decoder, but without trimming or a trial
 * exchange.
 */
#include "messaging/peer_key.h"

#include <array>

#include <fmt/core.h>

#include "base/text.h"
#include "platform/random.h"

namespace zuvek::messaging {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string shown_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\'') return "'\\''";
  if (byte >= 0x20 && byte < 0x7F) return fmt::format("'{}'", c);
  return fmt::format("'\\u{{{:x}}}'", byte);
}

// Decodes into out (sized by the caller's buffer type); the texts are the ones users see.
template <class Bytes>
Result<void> decode_hex_into(std::string_view text, Bytes& out) {
  if (text.size() % 2 != 0) return Error("Odd number of digits");
  out.resize(text.size() / 2);
  // Each digit is checked before the first byte is written, so the second loop can rely on
  // hex_value giving 0 to 15.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hex_value(text[i]) < 0) {
      out.wipe();
      return Error::msg("Invalid character {} at position {}", shown_char(text[i]), i);
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    // For "3f" the high digit gives 3 << 4 = 0x30 and the low digit adds 15, which makes 0x3F.
    out[i] = static_cast<std::uint8_t>(hex_value(text[2 * i]) << 4 | hex_value(text[2 * i + 1]));
  }
  return ok();
}

bool gives_shared_secret(const crypto::X25519PublicKey& key) {
  SecretBytes fresh(32);
  // Without random bytes the trial cannot run; false makes check_peer_key answer LowOrder, so an
  // untested key is refused.
  if (!platform::fill_random(fresh.span())) return false;
  const SecretBytes shared = crypto::x25519(std::span<const std::uint8_t, 32>(fresh.data(), 32), key);
  return !crypto::is_all_zero(shared.span());
}

}  // namespace

CheckedKey check_peer_key(std::string_view text) {
  CheckedKey checked;
  SecretBytes decoded;
  if (auto done = decode_hex_into(trim_whitespace(text), decoded); !done) {
    checked.hex_error = done.error().message();
    return checked;
  }
  if (decoded.size() != 32) {
    checked.verdict = KeyVerdict::WrongLength;
    return checked;
  }
  std::copy(decoded.span().begin(), decoded.span().end(), checked.key.begin());
  checked.verdict = gives_shared_secret(checked.key) ? KeyVerdict::Usable : KeyVerdict::LowOrder;
  return checked;
}

Error peer_key_error(const CheckedKey& checked, std::string_view wrong_length_text) {
  switch (checked.verdict) {
    case KeyVerdict::NotHex: return Error(checked.hex_error);
    case KeyVerdict::WrongLength: return Error(std::string(wrong_length_text));
    default: return Error("encryption failed");
  }
}

Result<SecretBytes> decode_signing_seed(std::string_view privkey_hex) {
  SecretBytes seed;
  ZUVEK_CHECK(decode_hex_into(privkey_hex, seed));
  if (seed.size() != 32) return Error("invalid local privkey");
  return seed;
}

}  // namespace zuvek::messaging
