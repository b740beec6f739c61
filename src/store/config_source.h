// Where the config path of a run came from: the --config option, the environment, or the
// default in the current directory.
#pragma once

#include <string_view>

namespace zuvek::store {

enum class ConfigSource { Flag, Env, Cwd };

// "flag", "env" or "cwd".
std::string_view config_source_name(ConfigSource source);

}  // namespace zuvek::store
