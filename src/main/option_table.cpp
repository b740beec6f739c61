#include "main/option_table.h"

#include <algorithm>
#include <map>

namespace zuvek::cli {
namespace {

const std::vector<std::string_view> kWaitValues = {
    "--timeout", "--webhook-url", "--callback-url", "--webhook-token", "--exec",
    "--on-mail", "--inbox-dir",   "--server",       "--config",        "--identity"};
const std::vector<std::string_view> kWaitFlags = {"--forever", "--once", "--sink-only", "--handoff-json"};
const std::vector<std::string_view> kPopValues = {"--inbox-dir", "--server", "--config", "--identity"};

const std::map<std::string_view, OptionTable>& tables() {
  static const std::map<std::string_view, OptionTable> all = {
      {"pop", {kPopValues, {}, 0}},
      {"auth", {{"--api-key-file", "--server", "--config"}, {"--api-key-stdin"}, 1}},
      {"init",
       {{"--prefix", "--api-key-file", "--pro-key", "--role", "--host-label", "--set", "--server", "--config",
         "--identity"},
        {"--wait", "--no-wait", "--force", "--team-only", "--api-key-stdin", "--anon", "--no-env"},
        0}},
      {"status", {{"--server", "--config", "--identity"}, {"--reveal"}, 0}},
      {"team",
       {{"--set-role", "--role", "--host-label", "--set", "--unset", "--api-key-file", "--server", "--config",
         "--identity"},
        {"--team-only", "--api-key-stdin", "--no-env", "--refresh-env", "--clear-env", "--clear-attrs"},
        2}},
      {"wait", {kWaitValues, kWaitFlags, 0}},
      {"daemon", {kWaitValues, kWaitFlags, 1}},
      {"send", {{"--to", "--subject", "--body", "--body-file", "--next", "--server", "--config", "--identity"}, {}, 0}},
      {"inbox", {kPopValues, {}, 2}},
      {"reply",
       {{"--inbox-dir", "--body", "--body-file", "--subject", "--next", "--server", "--config", "--identity"},
        {"--seen", "--accept"},
        1}},
      {"allow", {{"--server", "--config", "--identity"}, {}, std::nullopt}},
  };
  return all;
}

bool contains(const std::vector<std::string_view>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool is_plaintext_api_key(std::string_view word) {
  return word == "--api-key" || (word.size() >= 10 && word.starts_with("--api-key="));
}

}  // namespace

const OptionTable* option_table(std::string_view command) {
  auto it = tables().find(command);
  return it == tables().end() ? nullptr : &it->second;
}

bool is_free_text_option(std::string_view option) {
  return option == "--set-role" || option == "--subject" || option == "--on-mail" || option == "--body" ||
         option == "--exec" || option == "--role";
}

Result<std::vector<std::string>> parse_command_options(ArgWords words, const OptionTable& table) {
  std::vector<std::string> positionals;
  std::size_t i = 2;
  while (i < words.size()) {
    const std::string& word = words[i];
    if (is_plaintext_api_key(word)) {
      return Error(
          "unknown option '--api-key' (plaintext API key CLI flag is not supported; use --api-key-file <path>, "
          "--api-key-stdin, or ZUVEK_API_KEY)");
    }
    if (contains(table.value_options, word)) {
      if (i + 1 >= words.size()) return Error::msg("missing value for option '{}'", word);
      const std::string& value = words[i + 1];
      if (contains(table.value_options, value) || contains(table.flag_options, value)) {
        return Error::msg("missing value for option '{}'", word);
      }
      if (!is_free_text_option(word) && !value.empty() && value[0] == '-') {
        return Error::msg("invalid value '{}' for option '{}'", value, word);
      }
      i += 2;
      continue;
    }
    if (contains(table.flag_options, word)) {
      ++i;
      continue;
    }
    if (!word.empty() && word[0] == '-') return Error::msg("unknown option '{}'", word);
    if (table.max_positionals && positionals.size() >= *table.max_positionals) {
      return Error::msg("unexpected positional argument '{}'", word);
    }
    positionals.push_back(word);
    ++i;
  }
  return positionals;
}

}  // namespace zuvek::cli
