// Skipping a value: iterative, with an explicit stack of open brackets, so that no depth of
// nesting in a value nobody reads can exhaust the call stack.
#include <cstdint>
#include <vector>

#include "json/plain_bytes.h"
#include "json/reader.h"

namespace zuvek::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The open brackets, one bit each ('{' set); the first 256 levels need no allocation.
class BracketStack {
 public:
  bool empty() const { return size_ == 0; }
  void push(char bracket) {
    const bool object = bracket == '{';
    if (size_ < kInline) {
      if (object)
        inline_[size_ / 64] |= std::uint64_t{1} << (size_ % 64);
      else
        inline_[size_ / 64] &= ~(std::uint64_t{1} << (size_ % 64));
    } else {
      deeper_.push_back(object);
    }
    ++size_;
  }
  void pop() {
    --size_;
    if (size_ >= kInline) deeper_.pop_back();
  }
  char top() const {
    const std::size_t i = size_ - 1;
    const bool object = i < kInline ? (inline_[i / 64] >> (i % 64)) & 1 : deeper_.back();
    return object ? '{' : '[';
  }

 private:
  static constexpr std::size_t kInline = 256;
  std::uint64_t inline_[kInline / 64] = {};
  std::vector<bool> deeper_;
  std::size_t size_ = 0;
};

}  // namespace

void Reader::skip_plain_string_bytes() { pos_ = end_of_plain_bytes(text_, pos_); }

Result<void> Reader::skip_string() {
  for (;;) {
    skip_plain_string_bytes();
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
  BracketStack open;  // every container not yet closed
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
        open.push(*next);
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
      const char frame = open.top();
      auto c = peek_non_blank();
      if (!c) return peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (after_value && *c == ',') {
        bump();
        break;
      }
      if ((frame == '[' && *c == ']') || (frame == '{' && *c == '}')) {
        bump();
        open.pop();
        if (open.empty()) return ok();
        after_value = true;
        continue;
      }
      if (after_value) return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    if (open.top() == '{') {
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
