#include "json/members.h"

namespace zuvek::json {

void write_text_member(Writer& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.string(value);
}

void write_u64_member(Writer& w, std::string_view key, std::uint64_t value) {
  w.key(key);
  w.u64(value);
}

void write_flag_member(Writer& w, std::string_view key, bool value) {
  w.key(key);
  w.boolean(value);
}

void write_optional_text(Writer& w, std::string_view key, const std::optional<std::string>& value) {
  if (value) write_text_member(w, key, *value);
}

void write_optional_u64(Writer& w, std::string_view key, const std::optional<std::uint64_t>& value) {
  if (value) write_u64_member(w, key, *value);
}

void write_optional_flag(Writer& w, std::string_view key, const std::optional<bool>& value) {
  if (value) write_flag_member(w, key, *value);
}

void write_nullable_text(Writer& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (value) w.string(*value);
  else w.null();
}

void write_nullable_u64(Writer& w, std::string_view key, const std::optional<std::uint64_t>& value) {
  w.key(key);
  if (value) w.u64(*value);
  else w.null();
}

void write_nullable_text_list(Writer& w, std::string_view key, const std::optional<std::vector<std::string>>& list) {
  w.key(key);
  if (list) write_text_list(w, *list);
  else w.null();
}

void write_text_list(Writer& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const std::string& item : list) w.string(item);
  w.end_array();
}

}  // namespace zuvek::json
