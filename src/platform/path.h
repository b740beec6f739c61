// Path text of this platform, handled as bytes: '/' separates components, a path is absolute
// when it begins with '/', and text that is not valid UTF-8 passes through unchanged.
// Nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvek::platform {

bool is_absolute_path(std::string_view path);

// name joined onto base: an absolute name replaces base; an empty base gives name unchanged;
// otherwise one '/' stands between them.
std::string join_path(std::string_view base, std::string_view name);

// The path without its last component (trailing '/' ignored). A single relative component
// has the empty path as parent; "", "/" and "//" have none.
std::optional<std::string> parent_path(std::string_view path);

// The last component as written: a name, "." or ".."; none for "", "/" and "//".
std::optional<std::string> last_component(std::string_view path);

// The last component when it is a name (not "." or ".."); none otherwise.
std::optional<std::string> file_name(std::string_view path);

}  // namespace zuvek::platform
