#include "store/mail_file.h"

#include <array>
#include <functional>

#include "crypto/digest.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/link_refusal.h"
#include "platform/path.h"
#include "platform/random.h"
#include "store/durable_directory.h"
#include "store/file_writes.h"
#include "store/mail_temporary.h"

namespace zuvek::store {
namespace {

constexpr int kSuffixAttempts = 8;

// Puts the flushed bytes under a path: success, EEXIST when the name is taken, or another error.
using Publish = std::function<Result<void>(const std::string& path)>;

// True when the file at path already holds content; it is then flushed, since an earlier
// run may have been killed before its own flush. Unreadable files (links, FIFOs and other
// non-regular files included) count as different content, and so does a longer file, which
// is never read whole.
Result<bool> holds_same_content(const std::string& path, std::string_view content) {
  auto file = platform::open_file_for_read(path, platform::Symlinks::Refuse);
  if (!file) return false;
  SecretString buffer;
  auto existing = platform::read_regular_into(*file, buffer, content.size());
  if (!existing) return false;
  if (crypto::sha256_hex(*existing) != crypto::sha256_hex(content)) return false;
  ZUVEK_CHECK(platform::sync_file(*file));
  return true;
}

Result<std::string> suffixed_name(std::uint64_t received_at_ms, std::uint64_t msg_id) {
  std::array<std::uint8_t, 4> bytes{};
  ZUVEK_CHECK(platform::fill_random(bytes));
  const std::uint32_t suffix = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                               (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  return fmt::format("mail-{}-id{}-{:08x}.json", received_at_ms, msg_id, suffix);
}

// The plain name, unless other content holds it, then suffixed names until one is free.
Result<std::string> publish_under_free_name(const std::string& dir, std::uint64_t received_at_ms,
                                            std::uint64_t msg_id, std::string_view content, const Publish& publish) {
  const std::string plain = mail_file_name(received_at_ms, msg_id);
  const std::string plain_path = platform::join_path(dir, plain);
  auto created = publish(plain_path);
  if (created) return plain;
  if (!platform::is_already_exists(created.error())) return std::move(created).error();
  ZUVEK_TRY(bool same, holds_same_content(plain_path, content));
  if (same) return plain;
  for (int attempt = 0; attempt < kSuffixAttempts; ++attempt) {
    ZUVEK_TRY(std::string name, suffixed_name(received_at_ms, msg_id));
    auto written = publish(platform::join_path(dir, name));
    if (written) return name;
    if (!platform::is_already_exists(written.error())) return std::move(written).error();
  }
  return Error(OsFailure{0, "AlreadyExists", "unable to allocate unique mail file name without overwriting"});
}

Result<void> write_and_flush(const platform::FileDescriptor& file, std::string_view content) {
  ZUVEK_CHECK(platform::write_all(file, content));
  return platform::sync_file(file);
}

// How a named temporary is published, from the best way the file system allows down.
enum class Way { Link, Rename, Create };

// The hidden temporary, for a file system without unnamed files or links to them: flushed
// before publishing, so that a mail name only ever shows whole bytes as long as links or
// renames that never replace are allowed. Only where neither is the name created and written.
Result<std::string> store_through_temporary(const std::string& dir, std::uint64_t received_at_ms,
                                            std::uint64_t msg_id, std::string_view content) {
  ZUVEK_TRY(std::string temp_name, new_mail_temporary_name(msg_id));
  const std::string temp = platform::join_path(dir, temp_name);
  {
    ZUVEK_TRY(platform::FileDescriptor file, platform::create_file_exclusive(temp));
    if (auto written = write_and_flush(file, content); !written) {
      file.reset();
      (void)platform::remove_file(temp);
      return std::move(written).error();
    }
  }
  Way way = Way::Link;
  bool renamed = false;
  const Publish publish = [&](const std::string& path) -> Result<void> {
    if (way == Way::Link) {
      auto linked = platform::hard_link(temp, path);
      if (linked || !platform::is_hard_link_refused(linked.error())) return linked;
      way = Way::Rename;
    }
    if (way == Way::Rename) {
      auto moved = platform::rename_no_replace(temp, path);
      renamed = moved.has_value();
      if (moved || !platform::is_no_replace_rename_refused(moved.error())) return moved;
      way = Way::Create;
    }
    bool created = false;
    auto written = write_new_file_synced(path, content, created);
    if (!written && created) (void)platform::remove_file(path);
    return written;
  };
  auto stored = publish_under_free_name(dir, received_at_ms, msg_id, content, publish);
  // The published name keeps the bytes; the temporary name goes whichever way it ended.
  if (renamed || platform::remove_file(temp)) forget_mail_temporary_name(temp_name);
  return stored;
}

// The unnamed file: it gets its name only once its bytes are on the disk, and a process
// stopped before that leaves nothing behind. Nothing when the file system refuses unnamed
// files or links to them.
Result<std::optional<std::string>> store_unnamed(const std::string& dir, std::uint64_t received_at_ms,
                                                 std::uint64_t msg_id, std::string_view content) {
  auto file = platform::create_unnamed_file(dir);
  if (!file) {
    if (platform::is_unnamed_file_refused(file.error())) return std::optional<std::string>();
    return std::move(file).error();
  }
  ZUVEK_CHECK(write_and_flush(*file, content));
  auto stored = publish_under_free_name(dir, received_at_ms, msg_id, content,
                                        [&](const std::string& path) { return platform::link_open_file(*file, path); });
  if (stored) return std::optional<std::string>(std::move(*stored));
  if (platform::is_hard_link_refused(stored.error())) return std::optional<std::string>();
  return std::move(stored).error();
}

}  // namespace

std::string mail_file_name(std::uint64_t received_at_ms, std::uint64_t msg_id) {
  return fmt::format("mail-{}-id{}.json", received_at_ms, msg_id);
}

Result<std::string> store_mail_file(std::string_view inbox, std::uint64_t received_at_ms, std::uint64_t msg_id,
                                    std::string_view content) {
  ZUVEK_CHECK(create_directories_durably(inbox));
  const std::string dir(inbox);
  ZUVEK_TRY(std::optional<std::string> stored, store_unnamed(dir, received_at_ms, msg_id, content));
  if (!stored) {
    ZUVEK_TRY(std::string named, store_through_temporary(dir, received_at_ms, msg_id, content));
    stored = std::move(named);
  }
  // The new entry lasts only once its directory is flushed.
  ZUVEK_CHECK(platform::sync_directory(dir));
  return std::move(*stored);
}

}  // namespace zuvek::store
