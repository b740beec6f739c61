// Where the text of `send` and `reply` comes from: --body-file, --body ("-" for standard
// input), or standard input when it is redirected from something other than a terminal.
#pragma once

#include <optional>

#include "base/options.h"
#include "base/result.h"
#include "base/secret.h"

namespace zuvek::messaging {

// The text as read (unchanged, possibly empty), none when no source gave one, or the error:
// "message body exceeds 16 MiB" for a file or standard input longer than that (read no
// further); "failed to read --body-file '{}': {}" for the file; standard input's own read
// error, or "stream did not contain valid UTF-8", unwrapped.
Result<std::optional<SecretString>> read_message_body(ArgWords words);

}  // namespace zuvek::messaging
