// Typed records: read in object form (fields by key) or array form (fields by position),
// with the common rules: unknown keys skipped, "duplicate field `{}`" on a repeated known key,
// "missing field `{}`" for the first required key absent, "invalid length {}, expected {}"
// for a short array ("{type word} with {N} elements"), null only where a field allows it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "json/reader.h"

namespace zuvek::json {

template <class T>
struct Field {
  std::string_view key;
  bool required;  // false: a missing key (or trailing array item) leaves the record's default
  Result<void> (*read)(Reader&, T&);
};

// Reads one record at the reader's position. type_word is e.g. "struct SendResponse";
// `initial` holds the defaults of the fields that are not required.
template <class T, std::size_t N>
Result<T> read_record(Reader& reader, std::string_view type_word, const std::array<Field<T>, N>& fields,
                      T initial = T{});

}  // namespace zuvek::json

#include "json/record_impl.h"
