// Error: what every fallible operation returns. A message text, or a wrapped JSON,
// operating-system or HTTPS failure; each knows its display text and its debug form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/core.h>

namespace zuvek {

// A JSON reader's failure; line 0 means the error has no position.
struct JsonFailure {
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// An operating-system failure: errno, its kind name ("NotFound", ...) and the system's message.
// Code 0 is an I/O error that has a kind and a text of its own (a time-out, an early end).
struct OsFailure {
  int code = 0;
  std::string kind;
  std::string message;
};

// An HTTPS request through curl that failed: curl's exit code (when it exited) and its trimmed error output.
struct CurlFailure {
  std::optional<int> code;
  std::string text;
};

class Error {
 public:
  explicit Error(std::string message) : detail_(std::move(message)) {}
  explicit Error(JsonFailure json) : detail_(std::move(json)) {}
  explicit Error(OsFailure os) : detail_(std::move(os)) {}
  explicit Error(CurlFailure curl) : detail_(std::move(curl)) {}

  // A message text built from a {} format, as the system's messages are written.
  template <class... Args>
  static Error msg(fmt::format_string<Args...> format, Args&&... args) {
    return Error(fmt::format(format, std::forward<Args>(args)...));
  }

  bool is_message() const { return std::holds_alternative<std::string>(detail_); }
  const JsonFailure* json() const { return std::get_if<JsonFailure>(&detail_); }
  const OsFailure* os() const { return std::get_if<OsFailure>(&detail_); }
  const CurlFailure* curl() const { return std::get_if<CurlFailure>(&detail_); }

  // The display text: the message; "{} at line {} column {}" for JSON; "{} (os error {})"
  // for the operating system; "https request failed: {}" for curl.
  std::string message() const;

 private:
  std::variant<std::string, JsonFailure, OsFailure, CurlFailure> detail_;
};

}  // namespace zuvek

// An Error formats as its display text.
template <>
struct fmt::formatter<zuvek::Error> {
  constexpr auto parse(fmt::format_parse_context& context) { return context.begin(); }
  auto format(const zuvek::Error& error, fmt::format_context& context) const {
    return fmt::format_to(context.out(), "{}", error.message());
  }
};
