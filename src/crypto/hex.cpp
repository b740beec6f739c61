/*
 * Converts between bytes and hex text, with one encoding loop and one decoding loop shared by the
 * ordinary and the secret variants. The public functions differ only in the container they create,
 * so secret data goes straight into its secret type without passing through an ordinary string or
 * vector.
 */
#include "crypto/hex.h"

namespace zuvek::crypto {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Out>
void encode_into(std::span<const std::uint8_t> bytes, Out& out) {
  // Two digits per byte is the exact final size.
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
}

// Decodes into out, which already has room for text.size() / 2 bytes.
Result<void> decode_into(std::string_view text, std::uint8_t* out) {
  if (text.size() % 2 != 0) return Error("odd number of hex digits");
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit_value(text[i]);
    const int low = digit_value(text[i + 1]);
    // The high digit is tested first so that the error names the earliest bad position: "0g"
    // reports 1, "g0" reports 0.
    if (high < 0) return Error::msg("invalid hex digit at position {}", i);
    if (low < 0) return Error::msg("invalid hex digit at position {}", i + 1);
    // For "4d" this is 4 << 4 | 13, the byte 77.
    out[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return ok();
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  encode_into(bytes, out);
  return out;
}

SecretString hex_encode_secret(std::span<const std::uint8_t> bytes) {
  SecretString out;
  encode_into(bytes, out);
  return out;
}

Result<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  // An odd length rounds down here, but decode_into refuses such a text before it writes anything.
  std::vector<std::uint8_t> out(text.size() / 2);
  ZUVEK_CHECK(decode_into(text, out.data()));
  return out;
}

Result<SecretBytes> hex_decode_secret(std::string_view text) {
  SecretBytes out(text.size() / 2);
  ZUVEK_CHECK(decode_into(text, out.data()));
  return out;
}

}  // namespace zuvek::crypto
