// Typed records: read in object form (fields by key) or array form (fields by position),
// with the common rules: unknown keys skipped, "duplicate field `{}`" on a repeated known key,
// "missing field `{}`" for the first required key absent, "invalid length {}, expected {}"
// for a short array ("{type word} with {N} elements"), null only where a field allows it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"

namespace zuvek::json {

template <class T>
struct Field {
  std::string_view key;
  bool required;  // false: a missing key (or trailing array item) leaves the record's default
  Result<void> (*read)(Reader&, T&);
  // A field that may be missing from an object but must have its place in the array form.
  bool required_in_array = false;
};

// Reads one record at the reader's position. type_word is e.g. "struct SendResponse";
// `initial` holds the defaults of the fields that are not required. The array form stops
// at the first required field past its end with "invalid length {position}, expected ...".
namespace detail {
template <class M>
struct Member;
template <class C, class V>
struct Member<V C::*> {
  using Record = C;
  using Value = V;
};
template <auto M>
using RecordOf = typename Member<decltype(M)>::Record;
}  // namespace detail

template <class T, std::size_t N>
Result<T> read_record(Reader& reader, std::string_view type_word, const std::array<Field<T>, N>& fields,
                      T initial = T{});

// Field readers for members of the common kinds, for Field::read:
//   Field<SendResponse>{"status", true, read_member<&SendResponse::status>}
// std::string, std::string_view (see Reader::read_string_view), SecretString,
// std::uint64_t ("u64"), std::int64_t, bool, std::vector<std::string>,
// std::map<std::string, std::string>, and std::optional of each (null or missing is absent).
// read_size_member is the same for a size (expected word "usize").
template <auto Member>
Result<void> read_member(Reader& reader, detail::RecordOf<Member>& record);
template <auto Member>
Result<void> read_size_member(Reader& reader, detail::RecordOf<Member>& record);

}  // namespace zuvek::json

#include "json/record_impl.h"
