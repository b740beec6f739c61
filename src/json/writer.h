// Writer: builds one JSON text, compact or pretty (two spaces a level, ": " after a key,
// empty objects and arrays as "{}" and "[]", no line feed after the end). Keys are written in
// the order given. The text is kept in a secret buffer, since records may hold keys and tokens.
// Strings: '"' and '\\' escaped, control bytes as \b \f \n \r \t or \u00xx, all else unchanged.
// Doubles in their shortest round-trip form (7.0, 1e-7); NaN and infinities as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.h"
#include "json/value.h"

namespace zuvek::json {

enum class Style { Compact, Pretty };

class Writer {
 public:
  explicit Writer(Style style = Style::Compact) : style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);
  void string(std::string_view text);
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  void boolean(bool b);
  void null();
  void number(const Number& n);
  void value(const Value& v);

  // The text so far, for a caller that cuts it into pieces (valid until the next write).
  std::string_view text() const { return out_.view(); }
  std::size_t size() const { return out_.size(); }

  // The finished text. take() copies it into a plain string; use take_secret() for secrets.
  std::string take();
  SecretString take_secret();

 private:
  void before_value();
  void newline_and_indent();
  void open(char bracket);
  void close(char bracket);
  void write_string(std::string_view text);
  Style style_;
  SecretString out_;
  std::vector<bool> has_members_;  // one entry per open object or array
  bool after_key_ = false;
};

std::string to_compact(const Value& v);
std::string to_pretty(const Value& v);

}  // namespace zuvek::json
