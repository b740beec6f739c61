// The webhook token of wait and of the daemon: taken unchanged, never trimmed.
#pragma once

#include <optional>

#include "base/options.h"
#include "base/secret.h"

namespace zuvek::daemon {

// The value after the first --webhook-token, else ZUVEK_WEBHOOK_TOKEN (empty counts as
// present, text that is not UTF-8 as absent). Plain copies made on the way are wiped.
std::optional<SecretString> webhook_token_or_env(ArgWords words, const EnvLookup& env);

}  // namespace zuvek::daemon
