// Reader: one pass over a JSON text, read value by value, with the system's error texts.
// Every error carries the position where reading stopped: the line and column of the last
// byte read (column 0 before the first byte of a line), displayed "{} at line {} column {}".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secret.h"
#include "json/value.h"

namespace zuvek::json {

class Reader {
 public:
  explicit Reader(std::string_view text);

  // Scalars. Each skips leading whitespace; a wrong kind gives "invalid type: {found}, expected {word}".
  Result<std::string> read_string();
  Result<SecretString> read_secret_string();  // the decoded text never passes through a plain string
  Result<std::uint64_t> read_u64();           // expected word "u64"
  Result<std::uint64_t> read_size();          // expected word "usize"
  Result<std::int64_t> read_i64();
  Result<bool> read_bool();
  // True (and consumed) when the next value is null; "expected ident" for a misspelt null.
  Result<bool> read_null();
  // Any value, kept whole (objects keep the last of repeated keys).
  Result<Value> read_value();
  // Skips one value of any depth, without the nesting limit and without keeping it.
  Result<void> skip_value();

  // Lists and maps. Each item read advances past its separator; the limit of 128 nesting
  // levels counts every array and object these enter ("recursion limit exceeded").
  // read_list: a JSON array ("invalid type: {}, expected a sequence" otherwise).
  template <class F>
  auto read_list(F&& read_item) -> Result<std::vector<typename decltype(read_item(*this))::value_type>>;
  Result<std::vector<std::string>> read_string_list();
  // A JSON object of strings, in ascending key order ("invalid type: {}, expected a map").
  Result<std::map<std::string, std::string>> read_string_map();

  // After the top-level value: only whitespace may follow, else "trailing characters".
  Result<void> finish();

  // An error at the current position.
  Error error(std::string message) const;

  // Low-level steps for record and list readers (see record.h); skip whitespace first.
  std::optional<char> peek_non_blank();
  Result<void> enter();  // counts one nesting level
  void leave();
  // Inside an object after '{' or after a value: the next key, or nullopt when '}' closed it.
  Result<std::optional<std::string>> next_key(bool first);
  // Inside an array after '[' or after an item: true when another item follows, false when ']' closed it.
  Result<bool> next_item(bool first);
  // Consumes the byte returned by peek_non_blank.
  void bump();
  // "invalid type: {what the next value is}, expected {expected}"; consumes that value's first token.
  Error invalid_type_here(std::string_view expected);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// Reads a whole document: leading whitespace, one value read by read, then finish().
template <class F>
auto parse_document(std::string_view text, F&& read) -> decltype(read(std::declval<Reader&>())) {
  Reader reader(text);
  auto value = read(reader);
  if (!value) return value;
  if (auto end = reader.finish(); !end) return std::move(end).error();
  return value;
}

// A whole value as a document.
Result<Value> parse_value(std::string_view text);

template <class F>
auto Reader::read_list(F&& read_item) -> Result<std::vector<typename decltype(read_item(*this))::value_type>> {
  using Item = typename decltype(read_item(*this))::value_type;
  auto next = peek_non_blank();
  if (!next) return error("EOF while parsing a value");
  if (*next != '[') return invalid_type_here("a sequence");
  ZUVEK_CHECK(enter());
  bump();
  std::vector<Item> items;
  for (bool first = true;; first = false) {
    ZUVEK_TRY(bool more, next_item(first));
    if (!more) break;
    ZUVEK_TRY(Item item, read_item(*this));
    items.push_back(std::move(item));
  }
  leave();
  return items;
}

}  // namespace zuvek::json
