#include "main/server_text.h"

#include <limits>

#include "base/text.h"
#include "client/reply_text.h"

namespace zuvek::cli {

std::string normalize_server_text(std::string_view given) {
  std::string_view text = trim_whitespace(given);
  while (text.starts_with("https://")) text.remove_prefix(8);
  while (text.starts_with("http://")) text.remove_prefix(7);
  while (text.ends_with('/')) text.remove_suffix(1);
  std::string result(text);
  if (result.find(':') == std::string::npos) result += ":443";
  return result;
}

std::string server_host_of(std::string_view server_text) {
  std::string_view host = server_text.substr(0, server_text.rfind(':'));
  while (host.starts_with('[') || host.starts_with(']')) host.remove_prefix(1);
  while (host.ends_with('[') || host.ends_with(']')) host.remove_suffix(1);
  return std::string(host);
}

std::uint64_t parse_wait_timeout(std::optional<std::string_view> value) {
  constexpr std::uint64_t kDefault = 60;
  if (!value) return kDefault;
  const auto secs = client::parse_unsigned(*value, std::numeric_limits<std::uint64_t>::max());
  return secs ? *secs : kDefault;
}

}  // namespace zuvek::cli
