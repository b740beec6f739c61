/*
 * Finds option values and flags by scanning the words from left to right, and reads settings
 * through the environment lookup passed in. In require_option_value a word on the command line
 * wins over the variable, and a blank one is an error, not a reason to fall back. Most variables
 * are read leniently, with undecodable or blank text counting as unset; read_env_var reports both
 * as errors.
 */
#include "base/options.h"

#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"

namespace zuvek {
namespace {

// A set variable counts only when it is valid text and not blank; its trimmed value.
std::optional<std::string> trimmed_env_text(std::string_view variable, const EnvLookup& env) {
  auto raw = env(variable);
  if (!raw || !is_valid_utf8(*raw)) return std::nullopt;
  auto value = trim_whitespace(*raw);
  if (value.empty()) return std::nullopt;
  // The trimmed value is a view into raw, which ends with this function, so the text is copied
  // out.
  return std::string(value);
}

}  // namespace

std::optional<std::string> find_option_value(ArgWords words, std::string_view name) {
  // Writing the bound as i + 1 < size keeps words[i + 1] in range and avoids the wrap that size -
  // 1 would give for an empty list.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == name) return words[i + 1];
  }
  return std::nullopt;
}

std::vector<std::string> find_option_values(ArgWords words, std::string_view name) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == name) values.push_back(words[i + 1]);
  }
  return values;
}

bool has_flag(ArgWords words, std::string_view flag) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& word) { return word == flag; });
}

bool has_any_flag(ArgWords words, std::initializer_list<std::string_view> flags) {
  return std::any_of(flags.begin(), flags.end(), [&](std::string_view flag) { return has_flag(words, flag); });
}

Result<std::optional<std::string>> require_option_value(ArgWords words, std::string_view name,
                                                        std::string_view alias, std::string_view variable,
                                                        const EnvLookup& env) {
  if (words.size() >= 2) {
    // Remembers which spelling was found, so that the error names the word the user typed. The
    // alias is looked up only when name is absent: a blank value for name fails even if the alias
    // has a good one.
    std::string_view given = name;
    auto value = find_option_value(words, name);
    if (!value) {
      given = alias;
      value = find_option_value(words, alias);
    }
    if (value) {
      auto trimmed = trim_whitespace(*value);
      if (trimmed.empty()) return Error::msg("{} must not be empty", given);
      return std::optional<std::string>(std::string(trimmed));
    }
  }
  return trimmed_env_text(variable, env);
}

Result<std::optional<std::string>> read_env_var(std::string_view variable, const EnvLookup& env) {
  auto raw = env(variable);
  if (!raw) return std::optional<std::string>();
  if (!is_valid_utf8(*raw)) return Error::msg("environment variable '{}' contains invalid UTF-8", variable);
  if (trim_whitespace(*raw).empty()) return Error::msg("environment variable '{}' is set but empty", variable);
  return raw;
}

bool is_next_keyword(std::string_view text) {
  return text == "fyi" || text == "done" || text == "handoff" || text == "blocked" || text == "continue";
}

Result<std::string> parse_next_state(std::string_view value) {
  auto word = ascii_lowercase(trim_whitespace(value));
  if (is_next_keyword(word)) return word;
  // Quotes the value as it was given, not the trimmed, lowercased word that was tested.
  return Error::msg("invalid --next '{}' (expected one of: continue, handoff, blocked, done, fyi)", value);
}

bool require_next_enabled(const EnvLookup& env) {
  auto raw = env("ZUVEK_REQUIRE_NEXT");
  if (!raw || !is_valid_utf8(*raw)) return false;
  auto word = ascii_lowercase(trim_whitespace(*raw));
  return word == "1" || word == "on" || word == "yes" || word == "true";
}

bool test_overrides_present(const EnvLookup& env) {
  // Presence alone counts, so a value of "0" also makes this true.
  return trimmed_env_text("ZUVEK_INSECURE_HTTP", env).has_value() ||
         trimmed_env_text("ZUVEK_WAIT_MAX_IDLE_SECS", env).has_value();
}

// Only an absent value is replaced; an empty string that was given stays empty.
std::string prefix_or_default(std::optional<std::string> given) {
  return given ? std::move(*given) : std::string("agent");
}

std::string subject_or_default(std::optional<std::string> given) {
  return given ? std::move(*given) : std::string("(no subject)");
}

std::optional<std::string> role_option_fallback(std::optional<std::string> given, ArgWords words) {
  if (given) return given;
  return find_option_value(words, "--role");
}

}  // namespace zuvek
