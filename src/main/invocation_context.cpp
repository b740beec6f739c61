#include "main/invocation_context.h"

#include "base/mail_domain.h"
#include "base/server_host.h"
#include "base/utf8.h"
#include "main/command_rules.h"
#include "main/server_text.h"

namespace zuvek::cli {
namespace {

Result<void> refuse_duplicates(ArgWords words) {
  for (std::string_view option : {"--config", "--identity", "--inbox-dir"}) {
    if (find_option_values(words, option).size() >= 2) {
      return Error::msg("duplicate option '{}' is not allowed", option);
    }
  }
  return ok();
}

Result<std::optional<IdentitySelector>> identity_selector(ArgWords words, const EnvLookup& env) {
  std::optional<IdentitySelector> from_env;
  ZUVEK_TRY(auto env_value, read_env_var("ZUVEK_IDENTITY", env));
  if (env_value) {
    ZUVEK_TRY(IdentitySelector selector, validate_mailbox_selector(*env_value, "ZUVEK_IDENTITY", true));
    from_env = std::move(selector);
  }
  std::optional<IdentitySelector> from_words;
  if (auto value = find_option_value(words, "--identity")) {
    ZUVEK_TRY(IdentitySelector selector, validate_mailbox_selector(*value, "--identity", false));
    from_words = std::move(selector);
  }
  if (from_env && from_words) {
    ZUVEK_TRY(IdentitySelector selector, combine_selectors(std::move(*from_env), *from_words));
    return std::optional<IdentitySelector>(std::move(selector));
  }
  return from_env ? from_env : from_words;
}

std::string server_text_of(ArgWords words, const EnvLookup& env) {
  if (auto value = find_option_value(words, "--server")) return normalize_server_text(*value);
  // Used exactly as set, even blank: only text that is not UTF-8 falls back to the default.
  if (auto raw = env("ZUVEK_SERVER"); raw && is_valid_utf8(*raw)) return normalize_server_text(*raw);
  return normalize_server_text(std::string(kDefaultMailHost) + ":443");
}

std::optional<std::uint64_t> wait_timeout(std::string_view command, ArgWords words) {
  if (command != "wait" || has_flag(words, "--once") || has_flag(words, "--forever")) return std::nullopt;
  auto value = find_option_value(words, "--timeout");
  const std::uint64_t secs = parse_wait_timeout(value ? std::optional<std::string_view>(*value) : std::nullopt);
  if (secs == 0) return std::nullopt;
  return secs;
}

}  // namespace

Result<InvocationContext> build_invocation_context(std::string_view command, ArgWords words, const EnvLookup& env) {
  InvocationContext context;
  ZUVEK_CHECK(refuse_duplicates(words));
  ZUVEK_TRY(context.positionals, check_command_words(command, words));
  if (command != "auth") {
    ZUVEK_TRY(context.identity_selector, identity_selector(words, env));
  }
  context.server_text = server_text_of(words, env);
  set_server_host(server_host_of(context.server_text));
  context.wait_timeout_secs = wait_timeout(command, words);
  return context;
}

}  // namespace zuvek::cli
