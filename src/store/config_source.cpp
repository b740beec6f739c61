/*
 * Maps each ConfigSource to its fixed word, with "cwd" for a value outside the enum.
 */
#include "store/config_source.h"

namespace zuvek::store {

std::string_view config_source_name(ConfigSource source) {
  switch (source) {
    case ConfigSource::Flag: return "flag";
    case ConfigSource::Env: return "env";
    case ConfigSource::Cwd: return "cwd";
  }
  return "cwd";
}

}  // namespace zuvek::store
