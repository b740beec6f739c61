/*
 * Refuses request parts that hold control characters, and prepares text that goes into a request:
 * an escaped path segment and an Authorization value. The checks share one byte test, while the
 * encoder and the credential function refuse nothing themselves.
 */
#include "client/request_checks.h"

#include <algorithm>

#include <fmt/core.h>

namespace zuvek::client {

bool has_request_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte from 0x80 up would be negative and count as below 0x20, so
    // UTF-8 text would be refused without this cast.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

Result<void> check_request_fields(std::string_view method, std::string_view path,
                                  std::optional<std::string_view> credential) {
  // The first field at fault in this order is named; an absent credential passes.
  const char* field = has_request_control(method) ? "method"
                      : has_request_control(path) ? "path"
                      : credential && has_request_control(*credential) ? "credential"
                                                              : nullptr;
  if (field != nullptr) return Error::msg("refusing request: {} contains a control character", field);
  return ok();
}

Result<void> check_request_host(std::string_view host) {
  if (has_request_control(host)) return Error("refusing request: host contains a control character");
  return ok();
}

std::string encode_path_segment(std::string_view segment) {
  // Dots are escaped only when they are the whole segment: ".." becomes "%2E%2E", "a.b" stays as
  // it is.
  const bool only_dots = segment == "." || segment == "..";
  std::string out;
  for (char c : segment) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                       (b == '.' && !only_dots) || b == '_' || b == '~';
    if (plain) {
      out.push_back(c);
    } else {
      out += fmt::format("%{:02X}", b);
    }
  }
  return out;
}

SecretString authorization_value(std::string_view credential) {
  SecretString value;
  // Seven is the length of "Bearer ", the longest prefix added here.
  value.reserve(credential.size() + 7);
  if (!credential.starts_with("ApiKey ") && !credential.starts_with("Bearer ")) value.append("Bearer ");
  value.append(credential);
  return value;
}

}  // namespace zuvek::client
