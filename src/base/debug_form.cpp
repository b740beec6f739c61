#include "base/debug_form.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "base/utf8.h"

namespace zuvek {
namespace {

// Decodes one code point at text[i], advancing i; a malformed sequence yields U+FFFD for one byte.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (length > 1 && (i + length > text.size() || !is_valid_utf8(text.substr(i, length)))) {
    ++i;
    return 0xFFFD;
  }
  char32_t code = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
  i += length;
  return code;
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool is_printable(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return true;
  const CodeRange* end = kUnprintableRanges + kUnprintableRangeCount;
  const CodeRange* it =
      std::upper_bound(kUnprintableRanges, end, code, [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it == kUnprintableRanges || code > (it - 1)->last;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char32_t code = next_code_point(text, i);
    switch (code) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (is_printable(code)) {
          append_utf8(out, code);
        } else {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code));
        }
    }
  }
  out += '"';
  return out;
}

std::string debug_form(const Error& error) {
  if (const JsonFailure* json = error.json()) {
    return fmt::format("Error({}, line: {}, column: {})", debug_quoted(json->message), json->line, json->column);
  }
  if (const CurlFailure* curl = error.curl()) {
    const std::string code = curl->code ? fmt::format("Some({})", *curl->code) : std::string("None");
    return fmt::format("CurlFailure({}, {})", code, debug_quoted(curl->text));
  }
  if (const OsFailure* os = error.os()) {
    // Code 0: an I/O error with a kind and a text of its own, not from the operating system.
    if (os->code == 0) return fmt::format("Custom {{ kind: {}, error: {} }}", os->kind, debug_quoted(os->message));
    return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", os->code, os->kind, debug_quoted(os->message));
  }
  return debug_quoted(error.message());
}

}  // namespace zuvek
