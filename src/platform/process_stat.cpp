#include "platform/process_stat.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "base/decimal.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace zuvek::platform {
namespace {

// The next word separated by single spaces, taken off the front of rest.
std::string_view next_word(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

}  // namespace

std::optional<std::uint32_t> parse_process_number(std::string_view text) {
  const auto value = parse_unsigned_decimal(text);
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<ProcessStat> parse_process_stat(std::string_view text) {
  // The command name may itself hold spaces and parentheses, so the fields start after the last ')'.
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos || text.substr(close + 1, 1) != " ") return std::nullopt;
  std::string_view rest = text.substr(close + 2);
  const std::string_view state = next_word(rest);
  next_word(rest);  // the parent
  const auto group = parse_process_number(next_word(rest));
  const auto session = parse_process_number(next_word(rest));
  if (state.size() != 1 || !group || !session) return std::nullopt;
  return ProcessStat{state.front(), *group, *session};
}

Result<std::optional<ProcessStat>> read_process_stat(std::uint32_t pid) {
  auto text = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) {
    const OsFailure* os = text.error().os();
    if (os && (os->code == ENOENT || os->code == ESRCH)) return std::optional<ProcessStat>();
    return std::move(text).error();
  }
  auto stat = parse_process_stat(*text);
  if (!stat) return os_error(EINVAL);
  return std::optional<ProcessStat>(*stat);
}

}  // namespace zuvek::platform
