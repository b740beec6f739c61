#include "daemon/last_activity.h"

#include <fmt/format.h>

#include <array>

#include "base/decimal.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process_id.h"
#include "platform/random.h"
#include "store/file_writes.h"
#include "store/paths.h"

namespace zuvek::daemon {

namespace {

std::string marker_stem(std::string_view config_path) {
  const std::optional<std::string> name = platform::file_name(config_path);
  if (!name) return "identity";
  const std::size_t dot = name->rfind('.');
  std::string stem = (dot == std::string::npos || dot == 0) ? *name : name->substr(0, dot);
  // Only the stem enters the marker's name: bytes past the last dot do not matter.
  return stem.empty() || !is_valid_utf8(stem) ? "identity" : stem;
}

}  // namespace

std::string last_activity_path(std::string_view config_path) {
  return platform::join_path(store::config_dir(config_path),
                             fmt::format(".{}.last_activity_ms", marker_stem(config_path)));
}

std::optional<std::uint64_t> read_last_activity(std::string_view config_path) {
  auto content = platform::read_file(last_activity_path(config_path));
  if (!content || !is_valid_utf8(*content)) return std::nullopt;
  return parse_unsigned_decimal(trim_whitespace(*content));
}

void write_last_activity(std::string_view config_path, std::uint64_t ms) {
  std::array<std::uint8_t, 4> random{};
  if (!platform::fill_random(random)) return;
  const std::uint32_t number = (std::uint32_t{random[0]} << 24) | (std::uint32_t{random[1]} << 16) |
                               (std::uint32_t{random[2]} << 8) | std::uint32_t{random[3]};
  const std::string marker = last_activity_path(config_path);
  const std::string temp = platform::join_path(
      store::config_dir(config_path),
      fmt::format(".{}.last_activity_ms.tmp.{}.{:08x}", marker_stem(config_path), platform::current_process_id(),
                  number));
  if (!store::write_file_durably(temp, fmt::format("{}", ms)) || !platform::rename_path(temp, marker)) {
    (void)platform::remove_file(temp);
  }
}

}  // namespace zuvek::daemon
