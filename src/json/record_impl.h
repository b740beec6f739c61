// Templates of record.h.
#pragma once

#include <fmt/core.h>

namespace zuvek::json {

namespace detail {

template <class T, std::size_t N>
Result<T> read_record_object(Reader& reader, const std::array<Field<T>, N>& fields, T record) {
  ZUVEK_CHECK(reader.enter());
  reader.bump();
  std::array<bool, N> seen{};
  std::size_t next = 0;
  for (bool first = true;; first = false) {
    ZUVEK_TRY(auto key, reader.read_key(first));
    if (!key) break;
    // Keys mostly come in the table's order: the search starts after the last one found.
    std::size_t i = next;
    std::size_t tried = 0;
    for (; tried < N && fields[i].key != *key; ++tried) i = i + 1 == N ? 0 : i + 1;
    if (tried == N) {
      ZUVEK_CHECK(reader.colon());
      ZUVEK_CHECK(reader.skip_value());
      continue;
    }
    next = i + 1 == N ? 0 : i + 1;
    if (seen[i]) return reader.error_before_close(fmt::format("duplicate field `{}`", fields[i].key), '}');
    seen[i] = true;
    ZUVEK_CHECK(reader.colon());
    ZUVEK_CHECK(fields[i].read(reader, record));
  }
  for (std::size_t i = 0; i < N; ++i)
    if (fields[i].required && !seen[i]) return reader.error(fmt::format("missing field `{}`", fields[i].key));
  reader.leave();
  return record;
}

template <class T, std::size_t N>
Result<T> read_record_array(Reader& reader, std::string_view type_word, const std::array<Field<T>, N>& fields,
                            T record) {
  ZUVEK_CHECK(reader.enter());
  reader.bump();
  bool open = true;
  for (std::size_t i = 0; i < N; ++i) {
    if (open) {
      ZUVEK_TRY(bool more, reader.next_item(i == 0));
      open = more;
    }
    if (open) {
      ZUVEK_CHECK(fields[i].read(reader, record));
    } else if (fields[i].required || fields[i].required_in_array) {
      return reader.error(fmt::format("invalid length {}, expected {} with {} elements", i, type_word, N));
    }
  }
  if (open) ZUVEK_CHECK(reader.close_list());
  reader.leave();
  return record;
}

// Only the kinds below have a member reader; any other member needs its own Field::read.
template <class V>
struct Kind;
template <>
struct Kind<std::string> {
  static Result<std::string> read(Reader& reader) { return reader.read_string(); }
};
template <>
struct Kind<std::string_view> {
  static Result<std::string_view> read(Reader& reader) { return reader.read_string_view(); }
};
template <>
struct Kind<SecretString> {
  static Result<SecretString> read(Reader& reader) { return reader.read_secret_string(); }
};
template <>
struct Kind<std::uint64_t> {
  static Result<std::uint64_t> read(Reader& reader) { return reader.read_u64(); }
};
template <>
struct Kind<std::int64_t> {
  static Result<std::int64_t> read(Reader& reader) { return reader.read_i64(); }
};
template <>
struct Kind<bool> {
  static Result<bool> read(Reader& reader) { return reader.read_bool(); }
};
template <>
struct Kind<std::vector<std::string>> {
  static Result<std::vector<std::string>> read(Reader& reader) { return reader.read_string_list(); }
};
template <>
struct Kind<std::map<std::string, std::string>> {
  static Result<std::map<std::string, std::string>> read(Reader& reader) { return reader.read_string_map(); }
};

struct SizeKind {
  static Result<std::uint64_t> read(Reader& reader) { return reader.read_size(); }
};

template <class K, class V>
Result<void> read_into(Reader& reader, V& target) {
  ZUVEK_TRY(target, K::read(reader));
  return ok();
}

template <class K, class V>
Result<void> read_into(Reader& reader, std::optional<V>& target) {
  ZUVEK_TRY(bool absent, reader.read_null());
  if (absent) {
    target.reset();
    return ok();
  }
  ZUVEK_TRY(target, K::read(reader));
  return ok();
}

template <class V>
struct KindOf {
  using type = Kind<V>;
};
template <class V>
struct KindOf<std::optional<V>> {
  using type = Kind<V>;
};

}  // namespace detail

template <class T, std::size_t N>
Result<T> read_record(Reader& reader, std::string_view type_word, const std::array<Field<T>, N>& fields, T initial) {
  auto next = reader.peek_non_blank();
  if (!next) return reader.peek_error("EOF while parsing a value");
  if (*next == '{') return detail::read_record_object(reader, fields, std::move(initial));
  if (*next == '[') return detail::read_record_array(reader, type_word, fields, std::move(initial));
  return reader.invalid_type_here(type_word);
}

template <auto Member>
Result<void> read_member(Reader& reader, detail::RecordOf<Member>& record) {
  using V = typename detail::Member<decltype(Member)>::Value;
  return detail::read_into<typename detail::KindOf<V>::type>(reader, record.*Member);
}

template <auto Member>
Result<void> read_size_member(Reader& reader, detail::RecordOf<Member>& record) {
  return detail::read_into<detail::SizeKind>(reader, record.*Member);
}

}  // namespace zuvek::json
