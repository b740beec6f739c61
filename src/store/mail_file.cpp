#include "store/mail_file.h"

#include <array>

#include "crypto/digest.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/link_refusal.h"
#include "platform/path.h"
#include "platform/process_id.h"
#include "platform/random.h"
#include "store/durable_directory.h"
#include "store/file_writes.h"

namespace zuvek::store {
namespace {

constexpr int kSuffixAttempts = 8;

// True when the file at path already holds content; it is then flushed, since an earlier
// run may have been killed before its own flush. Unreadable files (links, FIFOs and other
// non-regular files included) count as different content.
Result<bool> holds_same_content(const std::string& path, std::string_view content) {
  auto file = platform::open_file_for_read(path, platform::Symlinks::Refuse);
  if (!file) return false;
  auto existing = platform::read_all_secret(*file);
  if (!existing) return false;
  if (crypto::sha256_hex(existing->view()) != crypto::sha256_hex(content)) return false;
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

// A hidden name beside the mail files, which the inbox listing never takes for mail.
Result<std::string> temporary_name(std::uint64_t msg_id) {
  std::array<std::uint8_t, 4> bytes{};
  ZUVEK_CHECK(platform::fill_random(bytes));
  return fmt::format(".mail-id{}.tmp.{}.{:02x}{:02x}{:02x}{:02x}", msg_id, platform::current_process_id(), bytes[0],
                     bytes[1], bytes[2], bytes[3]);
}

// Puts the written temporary file under name without overwriting: a mail file name only ever
// appears with all its bytes, whatever stops the write. Where hard links are refused the
// name is created exclusively and written, and a failed write takes it away again.
Result<void> publish(const std::string& temp, const std::string& path, std::string_view content) {
  auto linked = platform::hard_link(temp, path);
  if (linked || !platform::is_hard_link_refused(linked.error())) return linked;
  bool created = false;
  auto written = write_new_file_synced(path, content, created);
  if (!written && created) (void)platform::remove_file(path);
  return written;
}

Result<std::string> store_through(const std::string& dir, const std::string& temp, std::uint64_t received_at_ms,
                                  std::uint64_t msg_id, std::string_view content) {
  const std::string plain = mail_file_name(received_at_ms, msg_id);
  const std::string plain_path = platform::join_path(dir, plain);
  auto created = publish(temp, plain_path, content);
  if (created) return plain;
  if (!platform::is_already_exists(created.error())) return std::move(created).error();
  ZUVEK_TRY(bool same, holds_same_content(plain_path, content));
  if (same) return plain;
  for (int attempt = 0; attempt < kSuffixAttempts; ++attempt) {
    ZUVEK_TRY(std::string name, suffixed_name(received_at_ms, msg_id));
    auto written = publish(temp, platform::join_path(dir, name), content);
    if (written) return name;
    if (!platform::is_already_exists(written.error())) return std::move(written).error();
  }
  return Error(OsFailure{0, "AlreadyExists", "unable to allocate unique mail file name without overwriting"});
}

}  // namespace

std::string mail_file_name(std::uint64_t received_at_ms, std::uint64_t msg_id) {
  return fmt::format("mail-{}-id{}.json", received_at_ms, msg_id);
}

Result<std::string> store_mail_file(std::string_view inbox, std::uint64_t received_at_ms, std::uint64_t msg_id,
                                    std::string_view content) {
  ZUVEK_CHECK(create_directories_durably(inbox));
  const std::string dir(inbox);
  ZUVEK_TRY(std::string temp_name, temporary_name(msg_id));
  const std::string temp = platform::join_path(dir, temp_name);
  ZUVEK_TRY(platform::FileDescriptor file, platform::create_file_exclusive(temp));
  if (auto written = platform::write_all(file, content); !written) {
    file.reset();
    (void)platform::remove_file(temp);
    return std::move(written).error();
  }
  auto stored = store_through(dir, temp, received_at_ms, msg_id, content);
  // The published name keeps the bytes; the temporary name goes whichever way it ended.
  (void)platform::remove_file(temp);
  if (!stored) return stored;
  // One flush of the file after the names changed commits them together with the bytes; the
  // directory's flush then makes sure of the new entry.
  ZUVEK_CHECK(platform::sync_file(file));
  ZUVEK_CHECK(platform::sync_directory(dir));
  return stored;
}

}  // namespace zuvek::store
