// Notices on standard error and result lines on standard output, as the account commands write them.
#pragma once

#include <string_view>

#include "base/result.h"

namespace zuvek::account {

// Writes the text to standard error; a failure to write a notice is not the command's failure.
void notice(std::string_view text);

// Writes the result line and a line feed to standard output.
Result<void> print_line(std::string_view text);

}  // namespace zuvek::account
