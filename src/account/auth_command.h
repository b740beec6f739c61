// The auth command: stores the Account API key in account.key of the home state directory,
// reports whether one is stored, and removes it again.
#pragma once

#include <string>
#include <string_view>

#include "base/options.h"
#include "base/result.h"

namespace zuvek::account {

// Runs "login", "status" or "logout" and gives the result line (compact JSON, sorted keys).
Result<std::string> run_auth_command(std::string_view action, ArgWords words);

}  // namespace zuvek::account
