// The canonical byte strings that payload signatures cover, versions 1 to 4. Each builder
// normalises the fields itself (addresses trimmed and lowercased, ids and words trimmed,
// subject and text unchanged), validates nothing and cannot fail. The strings hold the
// message body, so they live in wiped buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/secret.h"

namespace zuvek::crypto {

using OptionalText = std::optional<std::string_view>;

SecretBytes signed_bytes_v1(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view text, std::uint64_t timestamp);

// Version 1 plus cc_to, written last without a presence byte.
SecretBytes signed_bytes_v2(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view text, std::uint64_t timestamp, std::string_view cc_to);

SecretBytes signed_bytes_v3(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view text, std::uint64_t timestamp, OptionalText cc_to,
                            OptionalText message_id, OptionalText in_reply_to, OptionalText receipt);

SecretBytes signed_bytes_v4(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view text, std::uint64_t timestamp, OptionalText cc_to,
                            OptionalText message_id, OptionalText in_reply_to, OptionalText receipt,
                            OptionalText next, std::optional<bool> broadcast);

}  // namespace zuvek::crypto
