// Each command's option table and the check of its words against it: value options take the
// next word, flags take none, and at most so many positionals may follow the command word.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/options.h"
#include "base/result.h"

namespace zuvek::cli {

struct OptionTable {
  std::vector<std::string_view> value_options;
  std::vector<std::string_view> flag_options;
  std::optional<std::size_t> max_positionals;  // nullopt: unlimited
};

// The table of a known command word, or nullptr.
const OptionTable* option_table(std::string_view command);

// Options whose value may begin with '-'.
bool is_free_text_option(std::string_view option);

// Scans the words from word 2; gives the positional words in order, or the first refusal.
Result<std::vector<std::string>> parse_command_options(ArgWords words, const OptionTable& table);

}  // namespace zuvek::cli
