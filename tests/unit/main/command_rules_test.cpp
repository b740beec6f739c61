#include "main/command_rules.h"

#include <sstream>

#include <gtest/gtest.h>

namespace zuvek::cli {
namespace {

// "zuvek" and the words of the line, split at spaces; "''" stands for an empty word.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words = {"zuvek"};
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word == "''" ? "" : word);
  return words;
}

struct Case {
  std::string_view line;
  std::string_view error;  // empty: accepted
};

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto words = words_of(c.line);
    auto got = check_command_words(words[1], words);
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.line << ": " << got.error().message();
    } else {
      ASSERT_FALSE(got) << c.line;
      EXPECT_EQ(got.error().message(), c.error) << c.line;
    }
  }
}

TEST(OptionTableCheck, ValuesFlagsAndPositionals) {
  expect_cases({
      {"send --to peer --subject -x", ""},
      {"send --to -x", "invalid value '-x' for option '--to'"},
      {"send --body --to peer", "missing value for option '--body'"},
      {"send --to peer --subject ''", ""},
      {"send --to a --to b", ""},
      {"send --to", "missing value for option '--to'"},
      {"send --to=peer", "unknown option '--to=peer'"},
      {"send --to ''", ""},
      {"status --verbose", "unknown option '--verbose'"},
      {"status -", "unknown option '-'"},
      {"status x", "unexpected positional argument 'x'"},
      {"status ''", "unexpected positional argument ''"},
      {"status --reveal --reveal", ""},
      {"auth --identity x", "unknown option '--identity'"},
      {"auth login extra", "unexpected positional argument 'extra'"},
      {"allow add a b c d e f", ""},
      {"team --role -lead", ""},
      {"team --host-label -h", "invalid value '-h' for option '--host-label'"},
      {"wait --exec --once", "missing value for option '--exec'"},
      {"wait --exec -x", ""},
      {"init --prefix --wait", "missing value for option '--prefix'"},
      {"pop --reveal", "unknown option '--reveal'"},
  });
}

TEST(OptionTableCheck, ThePlaintextApiKeyFlagIsRefusedWhateverFollows) {
  const std::string_view text =
      "unknown option '--api-key' (plaintext API key CLI flag is not supported; use --api-key-file <path>, "
      "--api-key-stdin, or ZUVEK_API_KEY)";
  expect_cases({
      {"auth --api-key k", text},
      {"auth --api-key=k", text},
      {"init --api-key", text},
      {"status --api-key=", text},
      {"status --api-keys", "unknown option '--api-keys'"},
      // As a value it is judged as any other value.
      {"auth login --api-key-file --api-key=k", "invalid value '--api-key=k' for option '--api-key-file'"},
  });
}

TEST(CommandRules, UnknownCommandsAndAuth) {
  expect_cases({
      {"frob", "unknown subcommand 'frob' (run `zuvek --help` for usage)"},
      {"HELP", "unknown subcommand 'HELP' (run `zuvek --help` for usage)"},
      {"auth", ""},
      {"auth logout --api-key-stdin",
       "`--api-key-file` and `--api-key-stdin` are only valid with `zuvek auth login`"},
      {"auth status --api-key-file k",
       "`--api-key-file` and `--api-key-stdin` are only valid with `zuvek auth login`"},
      {"auth login --api-key-stdin", ""},
      {"auth frob --api-key-file k", "unknown auth action 'frob' (expected login, status, or logout)"},
  });
}

TEST(CommandRules, SendAndReply) {
  const std::string_view no_cc =
      "--no-cc is not supported: Owner CC is controlled exclusively by /console CC Owner settings; re-run without "
      "--no-cc";
  expect_cases({
      {"send --no-cc --bogus", no_cc},
      {"send --to a --body --no-cc", no_cc},
      {"reply --no-cc", no_cc},
      {"send --to a --next Later", "invalid --next 'Later' (expected one of: continue, handoff, blocked, done, fyi)"},
      {"send --to a --next Done", ""},
      {"reply --seen --accept --next done", "cannot combine --seen and --accept (--accept already implies seen)"},
      {"reply --accept --next done", "cannot combine --next with --seen/--accept (receipts do not take --next)"},
      {"reply --next later", "invalid --next 'later' (expected one of: continue, handoff, blocked, done, fyi)"},
      {"reply latest --seen", ""},
  });
}

TEST(CommandRules, InboxAndAllow) {
  expect_cases({
      {"inbox", ""},
      {"inbox list latest", "unexpected positional argument 'latest'"},
      {"inbox read latest", ""},
      {"inbox get 3", ""},
      {"inbox show", ""},
      {"inbox frob", "unknown inbox action 'frob' (expected list or read)"},
      {"inbox read a b", "unexpected positional argument 'b'"},
      {"allow", ""},
      {"allow @TEAM", ""},
      {"allow @team x",
       "unexpected positional argument 'x' after `zuvek allow @team` (use `zuvek allow set @team ...` for multiple "
       "entries)"},
      {"allow add x y z", ""},
      {"allow clear x", "unexpected positional argument 'x'"},
      {"allow list x", "unexpected positional argument 'x'"},
      {"allow remove", ""},
      {"allow Add x", "unknown allow action 'Add'"},
  });
}

TEST(CommandRules, WaitAndDaemon) {
  expect_cases({
      {"wait --once --forever", "cannot combine `--once` with `--forever`"},
      {"daemon --once --forever", "cannot combine `--once` with `--forever`"},
      {"daemon --once", "`--once` is only valid with `zuvek wait`"},
      {"daemon start --handoff-json", "`--handoff-json` is only valid with `zuvek wait`"},
      {"wait --handoff-json --forever", "cannot combine `--handoff-json` with `--forever`"},
      {"wait --once --handoff-json", ""},
      {"daemon --forever", ""},
      {"daemon restart", "unknown daemon action 'restart' (expected start, stop, or status)"},
      {"daemon stop", ""},
      {"wait status", "unexpected positional argument 'status'"},
  });
}

TEST(CommandRules, Team) {
  const std::string_view require = "`--api-key-file`, `--api-key-stdin`, `--team-only`, and `--no-env` require `zuvek team join`";
  const std::string_view only =
      "`--api-key-file`, `--api-key-stdin`, `--team-only`, and `--no-env` are only valid with `zuvek team join`";
  expect_cases({
      {"team", ""},
      {"team --set-role lead --set a=1", ""},
      {"team --team-only", require},
      {"team --api-key-file k", require},
      {"team list --team-only", only},
      {"team set-role lead --no-env", only},
      {"team list --set k=v", "cannot combine `zuvek team list` with extra arguments"},
      {"team list x", "cannot combine `zuvek team list` with extra arguments"},
      {"team leave x", "cannot combine `zuvek team leave` with extra arguments"},
      {"team leave --clear-attrs", "cannot combine `zuvek team leave` with extra arguments"},
      {"team join x", "unexpected positional argument 'x' after `zuvek team join`"},
      {"team join --refresh-env", "`--refresh-env` cannot be combined with `zuvek team join`"},
      {"team join --role lead --team-only", ""},
      {"team set-role", "missing role description for `zuvek team set-role <desc>`"},
      {"team set-role lead --role x", "cannot combine `zuvek team set-role <desc>` with --set-role/--role"},
      {"team set-role lead --host-label h", ""},
      {"team frob --team-only", "unknown team action 'frob' (expected list, set-role, join, or leave)"},
  });
}

}  // namespace
}  // namespace zuvek::cli
