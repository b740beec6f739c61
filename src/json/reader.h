// Reader: one pass over a JSON text, read value by value, with the system's error texts.
// Every error carries the position where reading stopped: the line and column of the last
// byte read (column 0 before the first byte of a line), displayed "{} at line {} column {}".
// Errors about a byte the reader only looked at count that byte as read.
// Strings are decoded (escapes, surrogate pairs) and must be valid UTF-8 ("invalid unicode
// code point"). After any error the reader is spent: read nothing more from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secret.h"
#include "json/value.h"

namespace zuvek::json {

// Arrays and objects entered at once; entering the 128th fails with "recursion limit exceeded".
inline constexpr int kNestingLimit = 128;

// Utf8::Checked: the caller has checked the whole text (a file read before it is parsed), so
// decoded strings are valid by construction (slices cut at ASCII bytes, and escapes of whole
// code points) and are not checked again.
enum class Utf8 { Unchecked, Checked };

class Reader {
 public:
  explicit Reader(std::string_view text, Utf8 utf8 = Utf8::Unchecked);
  // read_string_view keeps the strings it decodes in `keep`, whose storage may serve one
  // document after another (it is cleared, not released, when this reader first needs it).
  Reader(std::string_view text, Utf8 utf8, SecretString& keep);

  // Scalars. Each skips leading whitespace; a wrong kind gives "invalid type: {found}, expected {word}".
  Result<std::string> read_string();
  Result<SecretString> read_secret_string();  // the decoded text never passes through a plain string
  // The decoded text without a copy: a view into the input when it holds no escape, else into
  // the keep buffer, which is reserved to the input's size at its first use so that no view
  // into it ever moves. Every view lasts as long as the input and the keep buffer.
  Result<std::string_view> read_string_view();
  Result<std::uint64_t> read_u64();           // expected word "u64"
  Result<std::uint64_t> read_size();          // expected word "usize"
  Result<std::int64_t> read_i64();            // expected word "i64"
  Result<bool> read_bool();                   // expected word "a boolean"
  Result<Number> read_number();               // any JSON number; expected word "a number"
  // True (and consumed) when the next value is null; "expected ident" for a misspelt null.
  // False (nothing but whitespace consumed) for anything else, the end of the text included.
  Result<bool> read_null();
  // Any value, kept whole (objects keep the last of repeated keys); counts nesting levels.
  Result<Value> read_value();
  // Skips one well-formed value of any depth, without the nesting limit and without keeping it.
  Result<void> skip_value();

  // Lists and maps. Each item read advances past its separator; the limit of 128 nesting
  // levels counts every array and object these enter ("recursion limit exceeded").
  // read_list: a JSON array ("invalid type: {}, expected a sequence" otherwise).
  template <class F>
  auto read_list(F&& read_item) -> Result<std::vector<typename decltype(read_item(*this))::value_type>>;
  Result<std::vector<std::string>> read_string_list();
  // A JSON object of strings, in ascending key order, a repeated key keeping its last value
  // ("invalid type: {}, expected a map" otherwise).
  Result<std::map<std::string, std::string>> read_string_map();

  // After the top-level value: only whitespace may follow, else "trailing characters".
  Result<void> finish();

  // An error at the current position (the last byte read).
  Error error(std::string message) const;
  // An error that counts the next byte as read (the byte peek_non_blank returned).
  Error peek_error(std::string message) const;

  // Low-level steps for record and list readers (see record.h); they skip whitespace first.
  std::optional<char> peek_non_blank();
  // Counts one nesting level; call with the '[' or '{' peeked, before bump().
  Result<void> enter();
  void leave();
  // Inside an object after '{' or after a value: the next key with its ':' consumed, or
  // nullopt when '}' closed the object (the '}' consumed).
  Result<std::optional<std::string>> next_key(bool first);
  // As next_key, but stops right after the key's closing quote, before the ':' (call colon()
  // next). The view lasts until the next read.
  Result<std::optional<std::string_view>> read_key(bool first);
  Result<void> colon();
  // Inside an array after '[' or after an item: true when another item follows, false when
  // ']' closed it (the ']' consumed).
  Result<bool> next_item(bool first);
  // After the last item a fixed-length reader wants: ']' must follow (consumed), else
  // "trailing comma" for a lone ',' before it, or "trailing characters".
  Result<void> close_list();
  // An error for a record refused inside its brackets: skips whitespace and a directly
  // following `close`, then reports at that position.
  Error error_before_close(std::string message, char close);
  // Bytes read so far; after a value, where the rest of the text begins.
  std::size_t offset() const { return pos_; }
  // Consumes the byte returned by peek_non_blank.
  void bump();
  // "invalid type: {what the next value is}, expected {expected}"; reads a scalar value
  // whole to name it (a malformed one gives its syntax error); a '[' or '{' stays unread
  // ("sequence", "map"); "expected value" where no value starts.
  Error invalid_type_here(std::string_view expected);

 private:
  Error error_at(std::size_t end, std::string message) const;
  Result<Number> parse_number();  // at a '-' or digit
  Result<void> parse_ident(std::string_view rest);
  // After the opening quote; a decoded copy is appended to `scratch`, whose earlier bytes stay.
  template <class Out>
  Result<std::string_view> parse_string(Out& scratch);
  // parse_string into the scratch buffer, emptied first; the view lasts until the next one.
  Result<std::string_view> parse_scratch_string();
  template <class Out>
  Result<void> parse_escape(Out& out);
  Result<std::uint32_t> parse_hex4();
  Result<void> skip_string();
  // Inside a string: past the bytes that need no decoding, up to a quote, backslash or control byte.
  void skip_plain_string_bytes();
  Result<void> skip_number();
  Result<std::uint64_t> read_unsigned(std::string_view word);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  Utf8 utf8_;
  std::string scratch_;
  SecretString* keep_ = nullptr;  // reserved for this text once read_string_view needs it
  bool keep_ready_ = false;
  SecretString own_keep_;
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
  if (!next) return peek_error("EOF while parsing a value");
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
