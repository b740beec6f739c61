// What keeps outside text from changing what a request does: control characters are refused
// in the method, the path and the credential, and path segments taken from replies or stored
// files are percent-encoded before they go into a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"

namespace zuvek::client {

// True when the text holds a character that a request refuses: below U+0020, or U+007F.
bool has_request_control(std::string_view text);

// "refusing request: {} contains a control character" naming "method", "path" or "credential"
// (never the value) for a character below U+0020 or U+007F.
Result<void> check_request_fields(std::string_view method, std::string_view path,
                                  std::optional<std::string_view> credential);

// The same refusal for the server host setting, which names the host in the Host header and
// in curl's URL: "refusing request: host contains a control character".
Result<void> check_request_host(std::string_view host);

// The segment with every byte except ASCII letters, digits and "-._~" written as %XX; the dots of
// a segment "." or ".." are encoded too, so that it cannot climb the path.
std::string encode_path_segment(std::string_view segment);

// The Authorization value: the credential unchanged when it begins with "ApiKey " or "Bearer "
// (exact case), else "Bearer " followed by it.
SecretString authorization_value(std::string_view credential);

}  // namespace zuvek::client
