#include "json/found.h"

#include <fmt/core.h>

#include "base/debug_form.h"
#include "json/float_text.h"

namespace zuvek::json {

std::string found_number(const Number& number) {
  if (auto u = std::get_if<std::uint64_t>(&number.value)) return fmt::format("integer `{}`", *u);
  if (auto s = std::get_if<std::int64_t>(&number.value)) return fmt::format("integer `{}`", *s);
  return fmt::format("floating point `{}`", float_text(std::get<double>(number.value)));
}

std::string found_string(std::string_view text) { return "string " + debug_quoted(text); }

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

}  // namespace zuvek::json
