/*
 * Renders an Error in a layout chosen by the kind of failure it wraps. Message texts pass through
 * debug_quoted, which walks them one code point at a time and asks is_printable, a search in the
 * sorted range table, which of them need a hex escape.
 */
#include "base/debug_form.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "base/utf8.h"

namespace zuvek {

bool is_printable(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return true;
  const CodeRange* end = kUnprintableRanges + kUnprintableRangeCount;
  // Finds the first range that starts after code, so only the range before it can hold code. With
  // ranges 10-20 and 30-40, code 25 lands on the second, and 25 > 20 makes it printable.
  const CodeRange* it =
      std::upper_bound(kUnprintableRanges, end, code, [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it == kUnprintableRanges || code > (it - 1)->last;
}

std::string debug_quoted(std::string_view bytes) {
  const std::string text = to_utf8_lossy(bytes);
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    // Takes i by reference and moves it past the code point, which is why the loop header has no
    // step.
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
