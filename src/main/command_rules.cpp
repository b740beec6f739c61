#include "main/command_rules.h"

#include "base/text.h"
#include "main/option_table.h"

namespace zuvek::cli {
namespace {

using Positionals = std::vector<std::string>;

const std::string* action_of(const Positionals& positionals) {
  return positionals.empty() ? nullptr : &positionals[0];
}

const std::string* extra_of(const Positionals& positionals) {
  return positionals.size() < 2 ? nullptr : &positionals[1];
}

bool is_present(ArgWords words, std::string_view option) { return find_option_value(words, option).has_value(); }

Result<void> refuse_no_cc(ArgWords words) {
  if (has_flag(words, "--no-cc")) {
    return Error(
        "--no-cc is not supported: Owner CC is controlled exclusively by /console CC Owner settings; re-run "
        "without --no-cc");
  }
  return ok();
}

Result<void> check_next_value(ArgWords words) {
  if (auto next = find_option_value(words, "--next")) ZUVEK_CHECK(parse_next_state(*next));
  return ok();
}

Result<void> auth_rules(ArgWords words, const Positionals& positionals) {
  const std::string action = positionals.empty() ? "status" : positionals[0];
  if (action == "login") return ok();
  if (action != "status" && action != "logout") {
    return Error::msg("unknown auth action '{}' (expected login, status, or logout)", action);
  }
  if (is_present(words, "--api-key-file") || has_flag(words, "--api-key-stdin")) {
    return Error("`--api-key-file` and `--api-key-stdin` are only valid with `zuvek auth login`");
  }
  return ok();
}

Result<void> reply_rules(ArgWords words) {
  const bool seen = has_flag(words, "--seen");
  const bool accept = has_flag(words, "--accept");
  if (seen && accept) return Error("cannot combine --seen and --accept (--accept already implies seen)");
  if (is_present(words, "--next")) {
    if (seen || accept) return Error("cannot combine --next with --seen/--accept (receipts do not take --next)");
    return check_next_value(words);
  }
  return ok();
}

Result<void> inbox_rules(const Positionals& positionals) {
  const std::string* action = action_of(positionals);
  if (!action || *action == "read" || *action == "show" || *action == "get") return ok();
  if (*action == "list") {
    if (const std::string* extra = extra_of(positionals)) {
      return Error::msg("unexpected positional argument '{}'", *extra);
    }
    return ok();
  }
  return Error::msg("unknown inbox action '{}' (expected list or read)", *action);
}

Result<void> allow_rules(const Positionals& positionals) {
  const std::string* action = action_of(positionals);
  if (!action) return ok();
  const std::string& a = *action;
  if (a == "add" || a == "rm" || a == "del" || a == "set" || a == "remove") return ok();
  const std::string* extra = extra_of(positionals);
  if (a == "list" || a == "clear") {
    if (extra) return Error::msg("unexpected positional argument '{}'", *extra);
    return ok();
  }
  if (ascii_lowercase(a) == "@team") {
    if (extra) {
      return Error::msg(
          "unexpected positional argument '{}' after `zuvek allow @team` (use `zuvek allow set @team ...` for "
          "multiple entries)",
          *extra);
    }
    return ok();
  }
  return Error::msg("unknown allow action '{}'", a);
}

Result<void> wait_rules(std::string_view command, ArgWords words, const Positionals& positionals) {
  const bool once = has_flag(words, "--once");
  const bool forever = has_flag(words, "--forever");
  const bool handoff = has_flag(words, "--handoff-json");
  const bool daemon = command == "daemon";
  if (once && forever) return Error("cannot combine `--once` with `--forever`");
  if (once && daemon) return Error("`--once` is only valid with `zuvek wait`");
  if (handoff && daemon) return Error("`--handoff-json` is only valid with `zuvek wait`");
  if (handoff && forever) return Error("cannot combine `--handoff-json` with `--forever`");
  const std::string* action = action_of(positionals);
  if (!action || *action == "start" || *action == "stop" || *action == "status") return ok();
  return Error::msg("unknown daemon action '{}' (expected start, stop, or status)", *action);
}

Result<void> team_rules(ArgWords words, const Positionals& positionals) {
  const bool role = is_present(words, "--set-role") || is_present(words, "--role");
  const bool update = role || is_present(words, "--host-label") || is_present(words, "--set") ||
                      is_present(words, "--unset") ||
                      has_any_flag(words, {"--clear-env", "--refresh-env", "--clear-attrs"});
  const bool join_only =
      is_present(words, "--api-key-file") || has_any_flag(words, {"--no-env", "--team-only", "--api-key-stdin"});
  const std::string* action = action_of(positionals);
  const std::string* extra = extra_of(positionals);
  if (!action) {
    if (join_only) return Error("`--api-key-file`, `--api-key-stdin`, `--team-only`, and `--no-env` require `zuvek team join`");
    return ok();
  }
  const std::string& a = *action;
  if (a != "list" && a != "join" && a != "leave" && a != "set-role") {
    return Error::msg("unknown team action '{}' (expected list, set-role, join, or leave)", a);
  }
  if (a == "join") {
    if (has_flag(words, "--refresh-env")) return Error("`--refresh-env` cannot be combined with `zuvek team join`");
    if (extra) return Error::msg("unexpected positional argument '{}' after `zuvek team join`", *extra);
    return ok();
  }
  if (join_only) {
    return Error(
        "`--api-key-file`, `--api-key-stdin`, `--team-only`, and `--no-env` are only valid with `zuvek team join`");
  }
  if (a == "list" && (update || extra)) return Error("cannot combine `zuvek team list` with extra arguments");
  if (a == "leave" && (update || extra)) return Error("cannot combine `zuvek team leave` with extra arguments");
  if (a == "set-role") {
    if (role) return Error("cannot combine `zuvek team set-role <desc>` with --set-role/--role");
    if (!extra) return Error("missing role description for `zuvek team set-role <desc>`");
  }
  return ok();
}

}  // namespace

Result<std::vector<std::string>> check_command_words(std::string_view command, ArgWords words) {
  const OptionTable* table = option_table(command);
  if (!table) return Error::msg("unknown subcommand '{}' (run `zuvek --help` for usage)", command);
  if (command == "send" || command == "reply") ZUVEK_CHECK(refuse_no_cc(words));
  ZUVEK_TRY(Positionals positionals, parse_command_options(words, *table));
  if (command == "auth") ZUVEK_CHECK(auth_rules(words, positionals));
  if (command == "send") ZUVEK_CHECK(check_next_value(words));
  if (command == "reply") ZUVEK_CHECK(reply_rules(words));
  if (command == "inbox") ZUVEK_CHECK(inbox_rules(positionals));
  if (command == "allow") ZUVEK_CHECK(allow_rules(positionals));
  if (command == "wait" || command == "daemon") ZUVEK_CHECK(wait_rules(command, words, positionals));
  if (command == "team") ZUVEK_CHECK(team_rules(words, positionals));
  return positionals;
}

}  // namespace zuvek::cli
