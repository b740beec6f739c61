// Help and version: answered from word 1 (and word 2 for help) before anything else is read.
#pragma once

#include <string>
#include <string_view>

#include "base/options.h"

namespace zuvek::cli {

inline constexpr std::string_view kVersion = "0.10.5-beta";

enum class EarlyAnswer { None, Help, Version };

// Fewer than two words or a help word at 1 or 2: help; a version word at 1: version.
EarlyAnswer early_answer(ArgWords words);

// "zuvek v{version}" and the 31 usage lines, each ending with a line feed.
std::string help_text();

// "zuvek {version}\n".
std::string version_line();

}  // namespace zuvek::cli
