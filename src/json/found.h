// The reader's words for a value it found where another was expected, as its
// "invalid type: {found}, expected {expected}" and "invalid value: ..." messages show them:
// null, boolean `true`, integer `5`, floating point `1.5`, string "x", sequence, map.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace zuvek::json {

std::string found_number(const Number& number);

// `string "..."` with the text quoted: quotes, backslashes, controls and invisible characters
// escaped (\n, \t, \r, \0, \u{hex}), so a message never carries raw control bytes.
std::string found_string(std::string_view text);

std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);

}  // namespace zuvek::json
