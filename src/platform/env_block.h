// The names in the process environment, for the searches that look at every variable, and
// the environment handed to a child. Values are copied only into wiped buffers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/secret.h"

namespace zuvek::platform {

struct EnvName {
  std::string name;
  bool has_value = false;  // the value is not the empty text
};

// Every variable's raw name, in the order the process holds them.
std::vector<EnvName> env_names();

// The environment for a child: every "NAME=value" entry of this process whose name is not
// among the names set, in the order held, then the entries of set in their order. Entries
// are kept in wiped buffers, since values may be keys or tokens.
std::vector<SecretString> env_with(const std::vector<std::pair<std::string, SecretString>>& set);

}  // namespace zuvek::platform
