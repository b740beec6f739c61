#include "watch/one_line.h"

#include "base/utf8.h"

namespace zuvek::watch {

std::string flatten_control_chars(std::string_view bytes) {
  const std::string text = to_utf8_lossy(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t code = next_code_point(text, i);
    if (code == U'\t' || code == U'\n' || code == U'\r') {
      out.push_back(' ');
    } else if (code >= 0x20 && code != 0x7F && !(code >= 0x80 && code <= 0x9F)) {
      out.append(text, start, i - start);
    }
  }
  return out;
}

std::string notice_text(std::string_view bytes) {
  std::string flat = flatten_control_chars(bytes);
  if (flat.size() <= kNoticeTextLimit) return flat;
  std::size_t cut = kNoticeTextLimit;
  while (cut > 0 && (static_cast<unsigned char>(flat[cut]) & 0xC0) == 0x80) --cut;
  flat.resize(cut);
  return flat;
}

}  // namespace zuvek::watch
