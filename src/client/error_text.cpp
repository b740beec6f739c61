#include "client/error_text.h"

#include "base/text.h"
#include "base/utf8.h"
#include "json/reader.h"

namespace zuvek::client {

std::string error_text_from_body(std::string_view body) {
  std::string source;
  auto value = json::parse_value(body);
  const json::Value* error = value ? value->find("error") : nullptr;
  if (error != nullptr && error->is_string()) {
    source = error->as_string();
  } else {
    source = std::string(trim_whitespace(body));
  }
  for (char& c : source) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const std::string_view trimmed = trim_whitespace(source);
  if (trimmed.empty()) return "empty error body";
  return std::string(first_chars(trimmed, 200));
}

}  // namespace zuvek::client
