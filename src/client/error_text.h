// A short one-line reason from the body of a reply that a caller does not accept.
#pragma once

#include <string>
#include <string_view>

namespace zuvek::client {

// The string member "error" of a JSON object body, else the trimmed body; line breaks become
// spaces; trimmed; at most 200 characters; "empty error body" when nothing is left.
std::string error_text_from_body(std::string_view body);

}  // namespace zuvek::client
