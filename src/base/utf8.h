// UTF-8 validity as the system requires it of every text it reads (no overlongs, no surrogates).
#pragma once

#include <string_view>

namespace zuvek {

bool is_valid_utf8(std::string_view bytes);

}  // namespace zuvek
