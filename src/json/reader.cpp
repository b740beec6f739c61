#include "json/reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "base/utf8.h"
#include "json/found.h"

namespace zuvek::json {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Out>
void push_utf8(Out& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Whether a number that from_chars found out of range is too large (else it is too small
// and reads as zero): the decimal exponent of its first nonzero digit decides.
bool overflows(std::string_view integer, std::string_view fraction, std::string_view exponent) {
  long long lead;
  if (integer != "0") {
    lead = static_cast<long long>(integer.size()) - 1;
  } else {
    const auto k = fraction.find_first_not_of('0');
    if (k == std::string_view::npos) return false;
    lead = -static_cast<long long>(k) - 1;
  }
  long long e = 0;
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.remove_prefix(1);
  }
  for (char c : exponent) e = std::min(e * 10 + (c - '0'), 1'000'000'000LL);
  return lead + (negative ? -e : e) > 0;
}

}  // namespace

Reader::Reader(std::string_view text, Utf8 utf8) : text_(text), utf8_(utf8) {}

Reader::Reader(std::string_view text, Utf8 utf8, SecretString& keep) : text_(text), utf8_(utf8), keep_(&keep) {}

Error Reader::error_at(std::size_t end, std::string message) const {
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error(JsonFailure{std::move(message), line, end - line_start});
}

Error Reader::error(std::string message) const { return error_at(pos_, std::move(message)); }

Error Reader::peek_error(std::string message) const {
  return error_at(std::min(pos_ + 1, text_.size()), std::move(message));
}

std::optional<char> Reader::peek_non_blank() {
  while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) return std::nullopt;
  return text_[pos_];
}

void Reader::bump() { ++pos_; }

Result<void> Reader::enter() {
  if (++depth_ >= kNestingLimit) return peek_error("recursion limit exceeded");
  return ok();
}

void Reader::leave() { --depth_; }

Result<void> Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ == text_.size()) return error("EOF while parsing a value");
    if (text_[pos_++] != expected) return error("expected ident");
  }
  return ok();
}

Result<Number> Reader::parse_number() {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  const std::size_t integer_start = pos_;
  if (pos_ == text_.size()) return error("EOF while parsing a value");
  const char lead = text_[pos_++];
  if (lead == '0') {
    if (pos_ < text_.size() && is_digit(text_[pos_])) return peek_error("invalid number");
  } else if (lead >= '1' && lead <= '9') {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  } else {
    return error("invalid number");
  }
  const std::string_view integer = text_.substr(integer_start, pos_ - integer_start);
  std::string_view fraction, exponent;
  bool is_float = false;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    is_float = true;
    const std::size_t fraction_start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    if (pos_ == fraction_start)
      return peek_error(pos_ < text_.size() ? "invalid number" : "EOF while parsing a value");
    fraction = text_.substr(fraction_start, pos_ - fraction_start);
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    is_float = true;
    const std::size_t exponent_start = pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ == text_.size()) return error("EOF while parsing a value");
    if (!is_digit(text_[pos_++])) return error("invalid number");
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    exponent = text_.substr(exponent_start, pos_ - exponent_start);
  }
  if (!is_float) {
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(integer.data(), integer.data() + integer.size(), magnitude);
    if (ec == std::errc()) {
      if (!negative) return Number{magnitude};
      // -0 has no integer form; -2^63 is the lowest that has one.
      if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63))
        return Number{static_cast<std::int64_t>(0 - magnitude)};
    }
  }
  const std::string_view all = text_.substr(start, pos_ - start);
  double value = 0;
  auto [end, ec] = std::from_chars(all.data(), all.data() + all.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (overflows(integer, fraction, exponent)) return error("number out of range");
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || std::isinf(value)) {
    return error("number out of range");
  }
  return Number{value};
}

Result<std::uint32_t> Reader::parse_hex4() {
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return error("EOF while parsing a string");
  }
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(text_[pos_++]);
    if (digit < 0) return error("invalid escape");
    n = (n << 4) | static_cast<std::uint32_t>(digit);
  }
  return n;
}

template <class Out>
Result<void> Reader::parse_escape(Out& out) {
  if (pos_ == text_.size()) return error("EOF while parsing a string");
  switch (text_[pos_++]) {
    case '"': out.push_back('"'); return ok();
    case '\\': out.push_back('\\'); return ok();
    case '/': out.push_back('/'); return ok();
    case 'b': out.push_back('\b'); return ok();
    case 'f': out.push_back('\f'); return ok();
    case 'n': out.push_back('\n'); return ok();
    case 'r': out.push_back('\r'); return ok();
    case 't': out.push_back('\t'); return ok();
    case 'u': break;
    default: return error("invalid escape");
  }
  ZUVEK_TRY(std::uint32_t first, parse_hex4());
  if (first >= 0xDC00 && first <= 0xDFFF) return error("lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) {
    push_utf8(out, first);
    return ok();
  }
  for (char expected : {'\\', 'u'}) {
    if (pos_ == text_.size()) return error("EOF while parsing a string");
    if (text_[pos_++] != expected) return error("unexpected end of hex escape");
  }
  ZUVEK_TRY(std::uint32_t second, parse_hex4());
  if (second < 0xDC00 || second > 0xDFFF) return error("lone leading surrogate in hex escape");
  push_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
  return ok();
}

// The decoded text: a view into the input when it holds no escape, else into `scratch`.
template <class Out>
Result<std::string_view> Reader::parse_string(Out& scratch) {
  std::size_t start = pos_;
  const std::size_t mark = scratch.size();
  bool copied = false;
  std::string_view decoded;
  for (;;) {
    skip_plain_string_bytes();
    if (pos_ == text_.size()) return error("EOF while parsing a string");
    const char c = text_[pos_];
    if (c == '"') {
      if (copied) {
        scratch.append(text_.substr(start, pos_ - start));
        decoded = std::string_view(scratch.data() + mark, scratch.size() - mark);
      } else {
        decoded = text_.substr(start, pos_ - start);
      }
      ++pos_;
      break;
    }
    ++pos_;
    if (c != '\\') return error("control character (\\u0000-\\u001F) found while parsing a string");
    copied = true;
    scratch.append(text_.substr(start, pos_ - 1 - start));
    ZUVEK_CHECK(parse_escape(scratch));
    start = pos_;
  }
  if (utf8_ == Utf8::Unchecked && !is_valid_utf8(decoded)) return error("invalid unicode code point");
  return decoded;
}

Error Reader::invalid_type_here(std::string_view expected) {
  auto next = peek_non_blank();
  if (!next) return peek_error("expected value");
  switch (*next) {
    case 'n':
    case 't':
    case 'f': {
      bump();
      const std::string_view rest = *next == 'n' ? "ull" : *next == 't' ? "rue" : "alse";
      if (auto word = parse_ident(rest); !word) return std::move(word).error();
      const char* found = *next == 'n' ? "null" : *next == 't' ? "boolean `true`" : "boolean `false`";
      return error(invalid_type_message(found, expected));
    }
    case '"': {
      bump();
      auto text = parse_scratch_string();
      if (!text) return std::move(text).error();
      return error(invalid_type_message(found_string(*text), expected));
    }
    case '[': return error(invalid_type_message("sequence", expected));
    case '{': return error(invalid_type_message("map", expected));
    default: break;
  }
  if (*next == '-' || is_digit(*next)) {
    auto number = parse_number();
    if (!number) return std::move(number).error();
    return error(invalid_type_message(found_number(*number), expected));
  }
  return peek_error("expected value");
}

Result<std::string> Reader::read_string() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a value");
  if (*next != '"') return invalid_type_here("a string");
  bump();
  ZUVEK_TRY(std::string_view text, parse_scratch_string());
  return std::string(text);
}

Result<SecretString> Reader::read_secret_string() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a value");
  if (*next != '"') return invalid_type_here("a string");
  bump();
  SecretString decoded;
  ZUVEK_TRY(std::string_view text, parse_string(decoded));
  if (text.data() == decoded.data()) return decoded;
  return SecretString(text);
}

Result<std::string_view> Reader::parse_scratch_string() {
  scratch_.clear();
  return parse_string(scratch_);
}

Result<std::string_view> Reader::read_string_view() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a value");
  if (*next != '"') return invalid_type_here("a string");
  bump();
  SecretString& keep = keep_ ? *keep_ : own_keep_;
  if (!keep_ready_) {
    // Decoding never lengthens a string, so the decoded strings of this text fit its size.
    keep.resize(0);
    keep.reserve(text_.size());
    keep_ready_ = true;
  }
  return parse_string(keep);
}

Result<std::uint64_t> Reader::read_unsigned(std::string_view word) {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a value");
  if (*next != '-' && !is_digit(*next)) return invalid_type_here(word);
  ZUVEK_TRY(Number number, parse_number());
  if (auto u = std::get_if<std::uint64_t>(&number.value)) return *u;
  if (std::holds_alternative<std::int64_t>(number.value)) return error(invalid_value_message(found_number(number), word));
  return error(invalid_type_message(found_number(number), word));
}

Result<std::uint64_t> Reader::read_u64() { return read_unsigned("u64"); }

Result<std::uint64_t> Reader::read_size() { return read_unsigned("usize"); }

Result<std::int64_t> Reader::read_i64() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a value");
  if (*next != '-' && !is_digit(*next)) return invalid_type_here("i64");
  ZUVEK_TRY(Number number, parse_number());
  if (auto s = std::get_if<std::int64_t>(&number.value)) return *s;
  if (auto u = std::get_if<std::uint64_t>(&number.value)) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(*u);
    return error(invalid_value_message(found_number(number), "i64"));
  }
  return error(invalid_type_message(found_number(number), "i64"));
}

Result<Number> Reader::read_number() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a value");
  if (*next != '-' && !is_digit(*next)) return invalid_type_here("a number");
  return parse_number();
}

Result<bool> Reader::read_bool() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a value");
  if (*next == 't' || *next == 'f') {
    bump();
    ZUVEK_CHECK(parse_ident(*next == 't' ? "rue" : "alse"));
    return *next == 't';
  }
  return invalid_type_here("a boolean");
}

Result<bool> Reader::read_null() {
  auto next = peek_non_blank();
  if (!next || *next != 'n') return false;
  bump();
  ZUVEK_CHECK(parse_ident("ull"));
  return true;
}

Result<Value> Reader::read_value() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a value");
  switch (*next) {
    case 'n': bump(); ZUVEK_CHECK(parse_ident("ull")); return Value();
    case 't': bump(); ZUVEK_CHECK(parse_ident("rue")); return Value(true);
    case 'f': bump(); ZUVEK_CHECK(parse_ident("alse")); return Value(false);
    case '"': {
      bump();
      ZUVEK_TRY(std::string_view text, parse_scratch_string());
      return Value(std::string(text));
    }
    case '[': {
      ZUVEK_CHECK(enter());
      bump();
      Array items;
      for (bool first = true;; first = false) {
        ZUVEK_TRY(bool more, next_item(first));
        if (!more) break;
        ZUVEK_TRY(Value item, read_value());
        items.push_back(std::move(item));
      }
      leave();
      return Value(std::move(items));
    }
    case '{': {
      ZUVEK_CHECK(enter());
      bump();
      Object members;
      for (bool first = true;; first = false) {
        ZUVEK_TRY(auto key, next_key(first));
        if (!key) break;
        ZUVEK_TRY(Value member, read_value());
        members.insert_or_assign(std::move(*key), std::move(member));
      }
      leave();
      return Value(std::move(members));
    }
    default: break;
  }
  if (*next == '-' || is_digit(*next)) {
    ZUVEK_TRY(Number number, parse_number());
    return Value(number);
  }
  return peek_error("expected value");
}

Result<std::optional<std::string_view>> Reader::read_key(bool first) {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing an object");
  if (*next == '}') {
    bump();
    return std::optional<std::string_view>();
  }
  if (!first) {
    if (*next != ',') return peek_error("expected `,` or `}`");
    bump();
    next = peek_non_blank();
    if (!next) return peek_error("EOF while parsing a value");
    if (*next == '}') return peek_error("trailing comma");
  }
  if (*next != '"') return peek_error("key must be a string");
  bump();
  ZUVEK_TRY(std::string_view key, parse_scratch_string());
  return std::optional<std::string_view>(key);
}

Result<void> Reader::colon() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing an object");
  if (*next != ':') return peek_error("expected `:`");
  bump();
  return ok();
}

Result<std::optional<std::string>> Reader::next_key(bool first) {
  ZUVEK_TRY(auto key, read_key(first));
  if (!key) return std::optional<std::string>();
  std::string owned(*key);
  ZUVEK_CHECK(colon());
  return std::optional<std::string>(std::move(owned));
}

Result<bool> Reader::next_item(bool first) {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a list");
  if (*next == ']') {
    bump();
    return false;
  }
  if (!first) {
    if (*next != ',') return peek_error("expected `,` or `]`");
    bump();
    next = peek_non_blank();
    if (!next) return peek_error("EOF while parsing a value");
    if (*next == ']') return peek_error("trailing comma");
  }
  return true;
}

Result<void> Reader::close_list() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a list");
  if (*next == ']') {
    bump();
    return ok();
  }
  if (*next == ',') {
    bump();
    auto after = peek_non_blank();
    return peek_error(after && *after == ']' ? "trailing comma" : "trailing characters");
  }
  return peek_error("trailing characters");
}

Error Reader::error_before_close(std::string message, char close) {
  auto next = peek_non_blank();
  if (next && *next == close) bump();
  return error(std::move(message));
}

Result<std::vector<std::string>> Reader::read_string_list() {
  return read_list([](Reader& reader) { return reader.read_string(); });
}

Result<std::map<std::string, std::string>> Reader::read_string_map() {
  auto next = peek_non_blank();
  if (!next) return peek_error("EOF while parsing a value");
  if (*next != '{') return invalid_type_here("a map");
  ZUVEK_CHECK(enter());
  bump();
  std::map<std::string, std::string> members;
  for (bool first = true;; first = false) {
    ZUVEK_TRY(auto key, next_key(first));
    if (!key) break;
    ZUVEK_TRY(std::string member, read_string());
    members.insert_or_assign(std::move(*key), std::move(member));
  }
  leave();
  return members;
}

Result<void> Reader::finish() {
  if (peek_non_blank()) return peek_error("trailing characters");
  return ok();
}

Result<Value> parse_value(std::string_view text) {
  return parse_document(text, [](Reader& reader) { return reader.read_value(); });
}

}  // namespace zuvek::json
