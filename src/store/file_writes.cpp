#include "store/file_writes.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "base/utf8.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/process_id.h"
#include "platform/random.h"
#include "store/paths.h"

namespace zuvek::store {
namespace {

// The exclusive write, telling whether the file was created before a later step failed.
Result<void> write_new(const std::string& path, std::string_view bytes, bool& created) {
  created = false;
  ZUVEK_TRY(platform::FileDescriptor file, platform::create_file_exclusive(path));
  created = true;
  ZUVEK_CHECK(platform::write_all(file, bytes));
  return platform::sync_file(file);
}

// The directory to open for a flush: the empty parent of a bare name is the current one.
std::string directory_to_sync(std::string_view dir) { return dir.empty() ? std::string(".") : std::string(dir); }

// The file a replacement writes: the target of a symlink at path, as an in-place write
// would have written through it.
std::string replacement_target(const std::string& path) {
  if (!platform::is_symlink(path)) return path;
  auto real = platform::canonical_path(path);
  return real ? *real : path;
}

}  // namespace

Result<void> write_new_file_synced(const std::string& path, std::string_view bytes) {
  bool created = false;
  return write_new(path, bytes, created);
}

Result<void> write_new_file_synced(const std::string& path, std::string_view bytes, bool& created) {
  return write_new(path, bytes, created);
}

Result<void> write_file_durably(const std::string& path, std::string_view bytes) {
  const auto parent = platform::parent_path(path);
  if (parent) ZUVEK_CHECK(platform::create_directories(*parent));
  {
    ZUVEK_TRY(platform::FileDescriptor file, platform::open_file_truncated(path));
    ZUVEK_CHECK(platform::write_all(file, bytes));
    ZUVEK_CHECK(platform::sync_file(file));
  }
  // A file created just now lasts only once its directory entry does.
  return platform::sync_directory(directory_to_sync(parent.value_or("")));
}

std::string replacement_dir(std::string_view target) {
  auto parent = platform::parent_path(target);
  return parent ? *parent : std::string(".zuvek");
}

Result<std::string> temporary_file_path(std::string_view dir, std::string_view target) {
  auto name = platform::file_name(target);
  if (!name || !is_valid_utf8(*name)) name = "state.json";
  std::array<std::uint8_t, 4> random{};
  ZUVEK_CHECK(platform::fill_random(random));
  const std::uint32_t number = (std::uint32_t{random[0]} << 24) | (std::uint32_t{random[1]} << 16) |
                               (std::uint32_t{random[2]} << 8) | std::uint32_t{random[3]};
  return platform::join_path(dir, fmt::format(".{}.tmp.{}.{:08x}", *name, platform::current_process_id(), number));
}

Result<void> write_and_rename(const std::string& temp, const std::string& target, const std::string& dir,
                              std::string_view bytes, bool& renaming) {
  renaming = false;
  bool created = false;
  if (auto written = write_new(temp, bytes, created); !written) {
    // Never remove a name this call did not create: it may be another writer's file.
    if (created) (void)platform::remove_file(temp);
    return written;
  }
  renaming = true;
  if (auto renamed = platform::rename_path(temp, target); !renamed) {
    (void)platform::remove_file(temp);
    return renamed;
  }
  return platform::sync_directory(directory_to_sync(dir));
}

Result<void> replace_file_durably(const std::string& path, std::string_view bytes) {
  if (const auto parent = platform::parent_path(path)) ZUVEK_CHECK(platform::create_directories(*parent));
  const std::string target = replacement_target(path);
  // Refuse what the in-place write would have refused, before anything is written.
  if (auto kind = platform::target_kind(target); kind) {
    if (*kind == platform::FileKind::Directory) return platform::os_error(EISDIR);
    // A rename would put a plain file in place of a device or pipe (such as /dev/null).
    if (*kind != platform::FileKind::Regular) return platform::os_error(EINVAL);
    ZUVEK_CHECK(platform::check_write_access(target));
  }
  const std::string dir = platform::parent_path(target).value_or("");
  ZUVEK_TRY(std::string temp, temporary_file_path(dir, target));
  bool renaming = false;
  return write_and_rename(temp, target, dir, bytes, renaming);
}

Result<void> replace_file_atomically(const std::string& target, std::string_view bytes) {
  const std::string dir = replacement_dir(target);
  if (auto made = platform::create_directories(dir); !made) {
    return Error::msg("failed to create directory '{}': {}", display_path(dir), made.error());
  }
  ZUVEK_TRY(std::string temp, temporary_file_path(dir, target));
  bool renaming = false;
  if (auto replaced = write_and_rename(temp, target, dir, bytes, renaming); !replaced) {
    if (renaming) return Error::msg("failed to atomically replace '{}': {}", display_path(target), replaced.error());
    return Error::msg("failed to write temporary state file '{}': {}", display_path(temp), replaced.error());
  }
  return ok();
}

}  // namespace zuvek::store
