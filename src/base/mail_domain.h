// The service's built-in mail host and mail domain. The name is reserved: a user points the
// program at a real server with --server or ZUVEK_SERVER.
#pragma once

#include <string_view>

namespace zuvek {

inline constexpr std::string_view kDefaultMailHost = "mail.zuvek.example";
inline constexpr std::string_view kDefaultMailDomain = "mail.zuvek.example";

}  // namespace zuvek
