// Lookups over the argument words (word 0 is the program name, word 1 the command word) and
// the small option rules every command shares. Options are whole words compared byte for byte;
// a value is always the next word. The environment is passed in as a lookup, so these stay pure.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zuvek {

using ArgWords = std::span<const std::string>;

// Gives a variable's raw bytes, or nullopt when it is unset (platform::env_raw in the program).
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The word after the first occurrence of name; nothing when name is absent or only the last word.
std::optional<std::string> find_option_value(ArgWords words, std::string_view name);

// The word after every occurrence of name, in order.
std::vector<std::string> find_option_values(ArgWords words, std::string_view name);

// True when some word, word 0 included, equals flag.
bool has_flag(ArgWords words, std::string_view flag);
bool has_any_flag(ArgWords words, std::initializer_list<std::string_view> flags);

// The trimmed value of name, else of alias ("{} must not be empty" naming the word given when it
// is blank); when neither is given, the trimmed variable when it is valid text and not blank.
Result<std::optional<std::string>> require_option_value(ArgWords words, std::string_view name,
                                                        std::string_view alias, std::string_view variable,
                                                        const EnvLookup& env);

// A variable that must be valid text and not blank when set; its value comes back untrimmed.
Result<std::optional<std::string>> read_env_var(std::string_view variable, const EnvLookup& env);

// One of the five next-step words exactly.
bool is_next_keyword(std::string_view text);

// The --next value trimmed and ASCII-lowercased, when it is a next-step word.
Result<std::string> parse_next_state(std::string_view value);

// ZUVEK_REQUIRE_NEXT set to 1, on, yes or true (trimmed, any ASCII case).
bool require_next_enabled(const EnvLookup& env);

// ZUVEK_INSECURE_HTTP or ZUVEK_WAIT_MAX_IDLE_SECS set to valid, non-blank text.
bool test_overrides_present(const EnvLookup& env);

std::string prefix_or_default(std::optional<std::string> given);
std::string subject_or_default(std::optional<std::string> given);
// The given role, else the value of --role.
std::optional<std::string> role_option_fallback(std::optional<std::string> given, ArgWords words);

}  // namespace zuvek
