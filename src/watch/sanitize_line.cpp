#include "watch/sanitize_line.h"

#include "base/utf8.h"

namespace zuvek::watch {
namespace {

bool is_dropped_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Copies text into out character by character with the controls dropped, except TAB and LF,
// which are kept, or with `as_space` become spaces together with CR.
template <class Text>
void filter(std::string_view text, bool as_space, Text& out) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t code = next_code_point(text, i);
    if (code == '\t' || code == '\n' || (as_space && code == '\r')) {
      out.push_back(as_space ? ' ' : static_cast<char>(code));
    } else if (!is_dropped_control(code)) {
      out.append(text.substr(start, i - start));
    }
  }
}

}  // namespace

std::size_t boundary_at_most(std::string_view text, std::size_t cap) {
  if (text.size() <= cap) return text.size();
  std::size_t end = cap;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

SanitizedLine sanitize_line(std::string_view text, std::size_t cap) {
  SanitizedLine line;
  line.input_bytes = text.size();
  filter(text, true, line.text);
  const std::size_t keep = boundary_at_most(line.text, cap);
  line.truncated = text.size() > cap || keep < line.text.size();
  line.text.resize(keep);
  line.output_bytes = keep;
  return line;
}

BodyExcerpt body_excerpt(std::string_view body) {
  BodyExcerpt excerpt;
  filter(body, false, excerpt.text);
  const std::size_t keep = boundary_at_most(excerpt.text.view(), kExcerptCap);
  excerpt.truncated = keep < excerpt.text.size() || body.size() > kExcerptCap;
  excerpt.text.resize(keep);
  return excerpt;
}

}  // namespace zuvek::watch
