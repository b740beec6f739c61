#include "base/text.h"

#include <array>
#include <cstdint>

namespace zuvek {
namespace {

// UTF-8 forms of the White_Space characters outside ASCII.
constexpr std::array<std::string_view, 18> kWideWhitespace = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
};
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool is_ascii_whitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the white-space character that begins the text, or 0.
std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_whitespace(text.front())) return 1;
  for (std::string_view ws : kWideWhitespace) {
    if (text.starts_with(ws)) return ws.size();
  }
  return text.starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

// Length of the white-space character that ends the text, or 0.
std::size_t trailing_space(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_whitespace(text.back())) return 1;
  for (std::string_view ws : kWideWhitespace) {
    if (text.ends_with(ws)) return ws.size();
  }
  return text.ends_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_whitespace(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string trim_and_lowercase(std::string_view text) { return ascii_lowercase(trim_whitespace(text)); }

bool has_control_or_bidi(std::string_view text) {
  // In UTF-8 these characters have fixed byte forms that no other character contains, so a
  // byte scan finds them without decoding.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (i + 1 >= text.size()) continue;
    const auto b1 = static_cast<std::uint8_t>(text[i + 1]);
    if (b == 0xC2 && b1 >= 0x80 && b1 <= 0x9F) return true;
    if (b != 0xE2 || i + 2 >= text.size()) continue;
    const auto b2 = static_cast<std::uint8_t>(text[i + 2]);
    if (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) return true;
    if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return true;
  }
  return false;
}

}  // namespace zuvek
