// The names in the process environment, for the searches that look at every variable. Values
// are not copied: a variable may hold a key or a token, and the searches only ask whether it is empty.
#pragma once

#include <string>
#include <vector>

namespace zuvek::platform {

struct EnvName {
  std::string name;
  bool has_value = false;  // the value is not the empty text
};

// Every variable's raw name, in the order the process holds them.
std::vector<EnvName> env_names();

}  // namespace zuvek::platform
