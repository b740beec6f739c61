#include "main/invocation_context.h"

#include <algorithm>

#include "base/mail_domain.h"
#include "base/saturating.h"
#include "base/server_host.h"
#include "base/text.h"
#include "base/utf8.h"
#include "client/resolve_server.h"
#include "main/command_rules.h"
#include "main/identity_rules.h"
#include "main/server_text.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "store/paths.h"

namespace zuvek::cli {
namespace {

using store::ConfigSource;

Result<void> refuse_duplicates(ArgWords words) {
  for (std::string_view option : {"--config", "--identity", "--inbox-dir"}) {
    if (find_option_values(words, option).size() >= 2) {
      return Error::msg("duplicate option '{}' is not allowed", option);
    }
  }
  return ok();
}

Result<void> resolve_config_path(ArgWords words, const EnvLookup& env, InvocationContext& context) {
  if (auto value = find_option_value(words, "--config")) {
    // Trimming only decides blankness: the path is resolved as given.
    if (trim_whitespace(*value).empty()) return Error("option `--config` path cannot be empty");
    ZUVEK_TRY(context.config_path, store::resolve_path_strict(*value));
    context.config_source = ConfigSource::Flag;
    return ok();
  }
  ZUVEK_TRY(auto env_value, read_env_var("ZUVEK_CONFIG", env));
  if (env_value) {
    ZUVEK_TRY(context.config_path, store::resolve_path_strict(*env_value));
    context.config_source = ConfigSource::Env;
    return ok();
  }
  auto cwd = platform::current_directory();
  if (!cwd) return Error::msg("failed to determine current working directory: {}", cwd.error().message());
  const std::string default_path = platform::join_path(platform::join_path(*cwd, ".zuvek"), "identity.json");
  ZUVEK_TRY(context.config_path, store::resolve_path_strict(default_path));
  context.config_source = ConfigSource::Cwd;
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

const std::string* action_of(const InvocationContext& context) {
  return context.positionals.empty() ? nullptr : &context.positionals[0];
}

// pop, wait, inbox, reply, and daemon without an action or with "start".
bool has_inbox(std::string_view command, const InvocationContext& context) {
  if (command == "pop" || command == "wait" || command == "inbox" || command == "reply") return true;
  const std::string* action = action_of(context);
  return command == "daemon" && (!action || *action == "start");
}

bool binds_inbox(std::string_view command) { return command == "pop" || command == "wait" || command == "daemon"; }

Result<void> resolve_inbox(std::string_view command, ArgWords words, const EnvLookup& env,
                           InvocationContext& context) {
  std::string inbox;
  std::string given;
  if (auto value = find_option_value(words, "--inbox-dir")) {
    if (trim_whitespace(*value).empty()) return Error("option `--inbox-dir` cannot be empty");
    given = std::move(*value);
  } else {
    ZUVEK_TRY(auto env_value, read_env_var("ZUVEK_INBOX_DIR", env));
    given = env_value ? std::move(*env_value) : store::default_inbox_path(context.config_path);
  }
  ZUVEK_TRY(inbox, store::resolve_path_strict(given));
  ZUVEK_TRY(store::InboxOwnership ownership,
            store::check_inbox_ownership(inbox, context.config_path, context.config_source, context.identity_state));
  if (binds_inbox(command) && ownership == store::InboxOwnership::Unbound &&
      context.identity_state.kind == store::IdentityFileState::Kind::Ready) {
    ZUVEK_CHECK(store::bind_inbox_owner(inbox, context.config_path, context.config_source, context.identity_state));
    ownership = store::InboxOwnership::Bound;
  }
  context.inbox_dir = std::move(inbox);
  context.inbox_dir_given = std::move(given);
  context.inbox_ownership = ownership;
  return ok();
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

bool skips_lookup(std::string_view command, const InvocationContext& context) {
  if (command == "auth" || command == "inbox") return true;
  const std::string* action = action_of(context);
  return command == "daemon" && action && (*action == "status" || *action == "stop");
}

constexpr std::uint64_t kLookupLimitMs = 2000;

// The look-up runs within the wait time-out: one that is still running when the deadline
// passes fails the run, one that finished in time stands.
Result<platform::SocketAddress> resolve_within(std::string_view server_text, bool skip_lookup,
                                               std::optional<std::uint64_t> timeout_secs) {
  if (!timeout_secs) return client::resolve_server(server_text, skip_lookup);
  const std::uint64_t limit_ms = seconds_to_ms(*timeout_secs);
  const platform::Instant deadline = platform::add_ms(platform::monotonic_now(), limit_ms);
  // A loopback name has no look-up limit of its own, but it too must not outlast the deadline.
  auto address = client::resolve_server(server_text, skip_lookup, std::min(kLookupLimitMs, limit_ms), limit_ms);
  if (platform::monotonic_now() >= deadline) return Error("wait deadline expired resolving server");
  return address;
}

}  // namespace

Result<InvocationContext> build_invocation_context(std::string_view command, ArgWords words, const EnvLookup& env) {
  InvocationContext context;
  ZUVEK_CHECK(refuse_duplicates(words));
  ZUVEK_TRY(context.positionals, check_command_words(command, words));
  ZUVEK_CHECK(resolve_config_path(words, env, context));
  if (command != "auth") {
    ZUVEK_TRY(context.identity_selector, identity_selector(words, env));
    context.identity_state = store::read_identity_mailbox(context.config_path);
    const IdentityCheck check{command, context.identity_selector, context.config_path,
                              context.config_source, context.identity_state, has_flag(words, "--force")};
    ZUVEK_CHECK(check_identity_rules(check));
    if (command != "init" && has_inbox(command, context)) ZUVEK_CHECK(resolve_inbox(command, words, env, context));
  }
  context.server_text = server_text_of(words, env);
  set_server_host(server_host_of(context.server_text));
  context.wait_timeout_secs = wait_timeout(command, words);
  ZUVEK_TRY(context.server_addr,
            resolve_within(context.server_text, skips_lookup(command, context), context.wait_timeout_secs));
  return context;
}

}  // namespace zuvek::cli
