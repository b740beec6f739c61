#include "base/error.h"

namespace zuvek {

std::string Error::message() const {
  if (auto text = std::get_if<std::string>(&detail_)) return *text;
  if (auto json = std::get_if<JsonFailure>(&detail_)) {
    if (json->line == 0) return json->message;
    return fmt::format("{} at line {} column {}", json->message, json->line, json->column);
  }
  if (auto os = std::get_if<OsFailure>(&detail_)) {
    if (os->code == 0) return os->message;  // an I/O error of a kind, with a text of its own
    return fmt::format("{} (os error {})", os->message, os->code);
  }
  const auto& curl = std::get<CurlFailure>(detail_);
  return fmt::format("https request failed: {}", curl.text);
}

}  // namespace zuvek
