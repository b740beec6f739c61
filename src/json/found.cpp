#include "json/found.h"

#include <cstdint>

#include <fmt/core.h>

#include "json/float_text.h"

namespace zuvek::json {

namespace {

struct Range {
  std::uint32_t first, last;
};

// Characters that print as nothing or move the cursor: controls, separators other than the
// space, format characters, combining marks that would fuse with the quote, private use.
constexpr Range kEscaped[] = {
    {0x0000, 0x001F}, {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x0483, 0x0489},
    {0x0591, 0x05BD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x1680, 0x1680}, {0x180E, 0x180E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x2000, 0x200F},
    {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F}, {0x20D0, 0x20FF}, {0x3000, 0x3000},
    {0xE000, 0xF8FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    {0xFFFE, 0xFFFF}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
    {0xF0000, 0x10FFFF},
};

bool is_escaped(std::uint32_t code) {
  for (const auto& range : kEscaped)
    if (code >= range.first && code <= range.last) return true;
  return false;
}

// Decodes one character of valid UTF-8 at text[i], advancing i; a stray byte counts as itself.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (i + length > text.size()) length = 1;
  std::uint32_t code = length == 1 ? b0 : length == 2 ? (b0 & 0x1Fu) : length == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3Fu);
  i += length;
  return code;
}

}  // namespace

std::string found_number(const Number& number) {
  if (auto u = std::get_if<std::uint64_t>(&number.value)) return fmt::format("integer `{}`", *u);
  if (auto s = std::get_if<std::int64_t>(&number.value)) return fmt::format("integer `{}`", *s);
  return fmt::format("floating point `{}`", float_text(std::get<double>(number.value)));
}

std::string found_string(std::string_view text) {
  std::string out = "string \"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const std::uint32_t code = next_code_point(text, i);
    switch (code) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (is_escaped(code))
      out += fmt::format("\\u{{{:x}}}", code);
    else
      out.append(text.substr(start, i - start));
  }
  out.push_back('"');
  return out;
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

}  // namespace zuvek::json
