#include "main/identity_rules.h"

namespace zuvek::cli {
namespace {

using Kind = store::IdentityFileState::Kind;

Result<void> init_rules(const IdentityCheck& c, std::string_view source) {
  const auto& state = c.state;
  if (!c.selector) {
    if (state.kind == Kind::Unreadable && !c.force) {
      return Error::msg(
          "refusing `zuvek init` without `--force`: '{}' is unreadable/corrupted ({}); actual mailbox cannot be read",
          c.config_path, state.reason);
    }
    return ok();
  }
  const std::string& selector = c.selector->text;
  switch (state.kind) {
    case Kind::Missing:
      return Error::msg(
          "cannot run `zuvek init` while identity '{}' is bound and '{}' (source={}) does not exist (refusing to "
          "initialize a new identity under `--identity` / `ZUVEK_IDENTITY`)",
          selector, c.config_path, source);
    case Kind::Unreadable:
      return Error::msg(
          "cannot verify identity '{}': config '{}' (source={}) is corrupted ({}); actual mailbox cannot be read",
          selector, c.config_path, source, state.reason);
    case Kind::Pending:
      return Error::msg(
          "cannot verify identity '{}': '{}' (source={}) is still pending/unclaimed; refusing `zuvek init` "
          "overwrite or mutation under active identity binding",
          selector, c.config_path, source);
    case Kind::Ready:
      if (!selector_matches_address(*c.selector, state.email)) {
        return Error(format_identity_mismatch(selector, c.config_path, source, state.email));
      }
      if (c.force) {
        return Error::msg("refusing `zuvek init --force` on '{}' while identity '{}' is bound (cannot replace bound identity)",
                          c.config_path, state.email);
      }
      return ok();
  }
  return ok();
}

Result<void> command_rules(const IdentityCheck& c, std::string_view source) {
  const auto& state = c.state;
  switch (state.kind) {
    case Kind::Missing:
      return Error::msg("identity not initialized at '{}' (source={}; run `zuvek init` or pass `--config <path>`)",
                        c.config_path, source);
    case Kind::Unreadable:
      return Error::msg(
          "cannot verify identity: config '{}' (source={}) is unreadable/corrupted ({}); actual mailbox cannot be "
          "read",
          c.config_path, source, state.reason);
    case Kind::Pending:
      if (c.selector) {
        return Error::msg(
            "identity mismatch: requested '{}', but '{}' (source={}) is still pending/unclaimed (run `zuvek init "
            "--wait` or pass `--config <path>`)",
            c.selector->text, c.config_path, source);
      }
      if (c.command == "inbox" || c.command == "daemon") {
        return Error::msg("account not ready yet at '{}' (run `zuvek init --wait`)", c.config_path);
      }
      return ok();
    case Kind::Ready:
      if (c.selector && !selector_matches_address(*c.selector, state.email)) {
        return Error(format_identity_mismatch(c.selector->text, c.config_path, source, state.email));
      }
      return ok();
  }
  return ok();
}

}  // namespace

Result<void> check_identity_rules(const IdentityCheck& check) {
  const std::string_view source = store::config_source_name(check.source);
  if (check.command == "init") return init_rules(check, source);
  return command_rules(check, source);
}

}  // namespace zuvek::cli
