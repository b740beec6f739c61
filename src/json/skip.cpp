// Skipping a value: iterative, with an explicit stack of open brackets, so that no depth of
// nesting in a value nobody reads can exhaust the call stack.
#include <vector>

#include "json/reader.h"

namespace zuvek::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<void> Reader::skip_string() {
  for (;;) {
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    if (pos_ == text_.size()) return error("EOF while parsing a string");
    const char c = text_[pos_++];
    if (c == '"') return ok();
    if (c != '\\') return error("control character (\\u0000-\\u001F) found while parsing a string");
    if (pos_ == text_.size()) return error("EOF while parsing a string");
    switch (text_[pos_++]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      // A skipped text is never used, so its code units need not pair up.
      case 'u': ZUVEK_CHECK(parse_hex4()); break;
      default: return error("invalid escape");
    }
  }
}

Result<void> Reader::skip_number() {
  if (text_[pos_] == '-') ++pos_;
  const char lead = pos_ < text_.size() ? text_[pos_++] : '\0';
  if (lead == '0') {
    if (pos_ < text_.size() && is_digit(text_[pos_])) return peek_error("invalid number");
  } else if (lead >= '1' && lead <= '9') {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  } else {
    return error("invalid number");
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    if (pos_ == digits) return peek_error("invalid number");
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    const char first = pos_ < text_.size() ? text_[pos_++] : '\0';
    if (!is_digit(first)) return error("invalid number");
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  return ok();
}

Result<void> Reader::skip_value() {
  std::vector<char> open;  // '[' or '{' of every container not yet closed
  for (;;) {
    auto next = peek_non_blank();
    if (!next) return peek_error("EOF while parsing a value");
    bool opened = false;
    switch (*next) {
      case 'n': bump(); ZUVEK_CHECK(parse_ident("ull")); break;
      case 't': bump(); ZUVEK_CHECK(parse_ident("rue")); break;
      case 'f': bump(); ZUVEK_CHECK(parse_ident("alse")); break;
      case '"': bump(); ZUVEK_CHECK(skip_string()); break;
      case '[':
      case '{':
        bump();
        open.push_back(*next);
        opened = true;
        break;
      default:
        if (*next != '-' && !is_digit(*next)) return peek_error("expected value");
        ZUVEK_CHECK(skip_number());
    }
    if (open.empty()) return ok();
    // After a value: a ',' before the next one, or closing brackets; after an opening
    // bracket: its closing bracket or the first member.
    bool after_value = !opened;
    for (;;) {
      const char frame = open.back();
      auto c = peek_non_blank();
      if (!c) return peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (after_value && *c == ',') {
        bump();
        break;
      }
      if ((frame == '[' && *c == ']') || (frame == '{' && *c == '}')) {
        bump();
        open.pop_back();
        if (open.empty()) return ok();
        after_value = true;
        continue;
      }
      if (after_value) return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    if (open.back() == '{') {
      auto c = peek_non_blank();
      if (!c) return peek_error("EOF while parsing an object");
      if (*c != '"') return peek_error("key must be a string");
      bump();
      ZUVEK_CHECK(skip_string());
      ZUVEK_CHECK(colon());
    }
  }
}

}  // namespace zuvek::json
