// The whole environment of the process, for the searches that look at every variable.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zuvek::platform {

// Every variable as its raw name and value, in the order the process holds them.
std::vector<std::pair<std::string, std::string>> env_block();

}  // namespace zuvek::platform
