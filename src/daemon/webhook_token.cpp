#include "daemon/webhook_token.h"

#include "base/utf8.h"

namespace zuvek::daemon {

std::optional<SecretString> webhook_token_or_env(ArgWords words, const EnvLookup& env) {
  std::optional<std::string> raw = find_option_value(words, "--webhook-token");
  if (!raw) {
    raw = env("ZUVEK_WEBHOOK_TOKEN");
    if (raw && !is_valid_utf8(*raw)) {
      wipe_string(*raw);
      return std::nullopt;
    }
  }
  if (!raw) return std::nullopt;
  std::optional<SecretString> token(std::in_place, *raw);
  wipe_string(*raw);
  return token;
}

}  // namespace zuvek::daemon
