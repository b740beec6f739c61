// The command word, its table check and the combination rules that follow it, in their order.
// Reads nothing but the argument words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/options.h"
#include "base/result.h"

namespace zuvek::cli {

// The positional words when every rule of the command passes, else the first refusal.
Result<std::vector<std::string>> check_command_words(std::string_view command, ArgWords words);

}  // namespace zuvek::cli
