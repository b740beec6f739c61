// Comparing paths as paths: by their components, so that repeated separators, a trailing
// separator and "." components make no difference. Nothing is resolved.
#pragma once

#include <string_view>

namespace zuvek::store {

bool same_path(std::string_view a, std::string_view b);

}  // namespace zuvek::store
