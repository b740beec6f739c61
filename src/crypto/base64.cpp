/*
 * Converts between bytes and padded base64 text, three bytes to four symbols. Encoding takes the
 * whole groups first and then builds the padded tail; decoding strips the padding first and runs
 * the remaining symbols through a small bit accumulator. Both directions depend on the same symbol
 * order, held in kAlphabet for one and in symbol_value for the other, so the two must change
 * together.
 */
#include "crypto/base64.h"

namespace zuvek::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int symbol_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The bytes 4D 61 6E make 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[group >> shift & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // Missing bytes count as zero, so the single byte 4D gives 19 and 16, then the padding: "TQ==".
  const std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
  out.push_back(kAlphabet[group >> 18 & 0x3F]);
  out.push_back(kAlphabet[group >> 12 & 0x3F]);
  out.push_back(rest == 2 ? kAlphabet[group >> 6 & 0x3F] : '=');
  out.push_back('=');
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // With a length divisible by four and at most two signs removed, the last group keeps at least
  // two symbols, enough for one byte.
  const std::string_view symbols = text.substr(0, text.size() - padding);
  std::vector<std::uint8_t> out;
  out.reserve(symbols.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : symbols) {
    const int value = symbol_value(c);
    if (value < 0) return std::nullopt;  // also a third '=' or one inside the text
    // No more than 12 bits are ever pending after this step, so the mask drops only bits already
    // written out.
    bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
    }
  }
  // Two padding signs leave 4 unused bits, one leaves 2; they must be zero so that each
  // byte string has exactly one text.
  if (held != 0 && (bits & ((1u << held) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace zuvek::crypto
