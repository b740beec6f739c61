/*
 * Binds an inbox directory to one mailbox by publishing a marker file in it, and reads that marker
 * back with its checks. A bind first looks for an existing marker, then requires an otherwise
 * empty directory, writes the full record to a temporary file and gives it the marker's name in
 * one step. Whoever publishes first wins, and later binders get that record back instead of their
 * own. The hard link settles such races by itself; where links are refused, a lock and a second
 * read do so.
 */
#include "store/inbox_owner.h"

#include <array>
#include <limits>

#include "base/address.h"
#include "base/utf8.h"
#include "json/members.h"
#include "json/record.h"
#include "json/writer.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/link_refusal.h"
#include "platform/path.h"
#include "platform/process_id.h"
#include "platform/random.h"
#include "store/durable_directory.h"
#include "store/file_writes.h"
#include "store/paths.h"
#include "store/state_lock.h"

namespace zuvek::store {
namespace {

using Record = InboxOwnerRecord;

// Checks only that the number fits the 32-bit field: 4294967296 is refused here, while 2 passes
// and is turned down later by read_inbox_owner as an unsupported version.
Result<void> read_schema_version(json::Reader& reader, Record& record) {
  ZUVEK_TRY(std::uint64_t version, reader.read_u64());
  if (version > std::numeric_limits<std::uint32_t>::max()) {
    return reader.error(fmt::format("invalid value: integer `{}`, expected u32", version));
  }
  record.schema_version = static_cast<std::uint32_t>(version);
  return ok();
}

Result<void> read_email(json::Reader& reader, Record& record) {
  ZUVEK_TRY(record.email, reader.read_string());
  return ok();
}

Result<void> read_mailbox_id(json::Reader& reader, Record& record) {
  ZUVEK_TRY(record.mailbox_id, reader.read_u64());
  return ok();
}

// An explicit null gives the same result as a missing key: config_path stays unset.
Result<void> read_config_path(json::Reader& reader, Record& record) {
  ZUVEK_TRY(bool is_null, reader.read_null());
  if (is_null) {
    record.config_path.reset();
    return ok();
  }
  ZUVEK_TRY(record.config_path, reader.read_string());
  return ok();
}

// config_path is the one field that may be absent, matching serialize_inbox_owner, which leaves it
// out when unset.
const std::array<json::Field<Record>, 4> kFields = {{
    {"schema_version", true, read_schema_version},
    {"email", true, read_email},
    {"mailbox_id", true, read_mailbox_id},
    {"config_path", false, read_config_path},
}};

Error not_a_regular_directory(std::string_view inbox) {
  return Error::msg("inbox path '{}' must be a regular directory (not a symlink or file)", display_path(inbox));
}

// The name joins the process id and 64 random bits, so concurrent binders get different files. The
// first byte ends up highest: bytes 01 to 08 in process 42 give
// ".inbox-owner.tmp.42.0102030405060708".
Result<std::string> temporary_marker_path(std::string_view inbox) {
  std::array<std::uint8_t, 8> bytes{};
  ZUVEK_CHECK(platform::fill_random(bytes));
  std::uint64_t value = 0;
  for (std::uint8_t b : bytes) value = (value << 8) | b;
  return platform::join_path(inbox,
                             fmt::format("{}{}.{:016x}", kInboxOwnerTempPrefix, platform::current_process_id(), value));
}

void remove_quietly(const std::string& path) { (void)platform::remove_file(path); }

// Used after the link found the marker name taken. The winner's marker goes through the same
// checks as any other, so a corrupted one is an error here and is not adopted.
Result<InboxOwnerRecord> adopt_existing_marker(std::string_view inbox, const std::string& marker) {
  ZUVEK_TRY(std::optional<Record> found, read_inbox_owner(inbox));
  if (!found) return Error::msg("inbox owner marker '{}' vanished during concurrent bind", display_path(marker));
  return std::move(*found);
}

// Where hard links are refused, binders take turns under the binding lock and publish by
// rename once a re-read shows that nobody has published before them.
Result<InboxOwnerRecord> publish_under_lock(std::string_view inbox, const std::string& temp, const std::string& marker,
                                            const Record& record) {
  // This function takes over the temporary file and must remove it on every way out, including
  // when the lock is not obtained.
  auto lock = acquire_state_lock(inbox, ".inbox-owner.tmp");
  if (!lock) {
    remove_quietly(temp);
    return std::move(lock).error();
  }
  // The caller's own read happened before the lock was held, so it proves nothing now. A rename
  // would replace a marker published in between, hence this second read; an error or an existing
  // record both end the attempt.
  auto found = read_inbox_owner(inbox);
  if (!found || *found) {
    remove_quietly(temp);
    if (!found) return std::move(found).error();
    return std::move(**found);
  }
  auto renamed = platform::rename_path(temp, marker);
  // After a successful rename the temporary name is already gone; the removal matters when the
  // rename failed.
  remove_quietly(temp);
  if (renamed) renamed = platform::sync_directory(std::string(inbox));
  if (!renamed) {
    return Error::msg("failed to publish inbox owner marker '{}': {}", display_path(marker), renamed.error().message());
  }
  return record;
}

}  // namespace

std::string serialize_inbox_owner(const InboxOwnerRecord& record) {
  json::Writer writer(json::Style::Pretty);
  writer.begin_object();
  json::write_u64_member(writer, "schema_version", record.schema_version);
  json::write_text_member(writer, "email", record.email);
  json::write_u64_member(writer, "mailbox_id", record.mailbox_id);
  json::write_optional_text(writer, "config_path", record.config_path);
  writer.end_object();
  return writer.take();
}

// Checks JSON shape and number ranges only. The rules on version, mailbox id and address are
// applied by read_inbox_owner, so text from disk should not be trusted after this step alone.
Result<InboxOwnerRecord> parse_inbox_owner(std::string_view text) {
  return json::parse_document(
      text, [](json::Reader& reader) { return json::read_record(reader, "struct InboxOwnerRecord", kFields); });
}

// Gives three outcomes that callers must keep apart: an error, no marker, or a checked record.
// Only a marker not found by the first lookup counts as none; one that disappears before the read
// is an error, so a doubtful state is not mistaken for an unbound inbox.
Result<std::optional<InboxOwnerRecord>> read_inbox_owner(std::string_view inbox) {
  const std::string marker = platform::join_path(inbox, kInboxOwnerName);
  const std::string shown = display_path(marker);
  auto kind = platform::file_kind(marker);
  if (!kind) {
    if (platform::is_not_found(kind.error())) return std::optional<Record>();
    return Error::msg("failed to inspect inbox owner marker '{}': {}", shown, kind.error().message());
  }
  if (*kind == platform::FileKind::Directory || *kind == platform::FileKind::Symlink) {
    return Error::msg("invalid inbox owner marker '{}': must be a regular file (not a symlink or directory)", shown);
  }
  // Not following a link and not blocking on a FIFO, whatever replaced the marker meanwhile.
  auto text = platform::read_file(marker, platform::Symlinks::Refuse);
  if (!text) return Error::msg("failed to read inbox owner marker '{}': {}", shown, text.error().message());
  if (!is_valid_utf8(*text)) {
    return Error::msg("failed to read inbox owner marker '{}': {}", shown, kNotUtf8Stream);
  }
  auto record = parse_inbox_owner(*text);
  if (!record) return Error::msg("corrupted inbox owner marker '{}': {}", shown, record.error().message());
  // The version is judged before the other values, so a marker of version 2 is reported as
  // unsupported even if its mailbox id is 0.
  if (record->schema_version != 1) {
    return Error::msg("unsupported inbox owner marker schema_version={} at '{}'", record->schema_version, shown);
  }
  if (record->mailbox_id == 0) return Error::msg("corrupted inbox owner marker '{}': mailbox_id must be non-zero", shown);
  auto email = local_mailbox_address(record->email);
  if (!email) return Error::msg("corrupted inbox owner marker '{}': {}", shown, email.error().message());
  record->email = std::move(*email);
  return std::optional<Record>(std::move(*record));
}

Result<bool> is_inbox_dir_empty(std::string_view inbox) {
  const std::string dir(inbox);
  auto kind = platform::file_kind(dir);
  if (!kind) {
    if (platform::is_not_found(kind.error())) return true;
    return Error::msg("failed to inspect inbox directory '{}': {}", display_path(inbox), kind.error().message());
  }
  if (*kind != platform::FileKind::Directory) return not_a_regular_directory(inbox);
  auto names = platform::list_directory(dir);
  if (!names) return Error::msg("failed to list inbox directory '{}': {}", display_path(inbox), names.error().message());
  for (const std::string& name : *names) {
    // Temporary markers are ignored because another binder may be at work or may have left one
    // behind. ".inbox-owner.tmp.42.0102030405060708" is skipped, while "mail-1.json" makes the
    // directory non-empty.
    if (name != kInboxOwnerName && !std::string_view(name).starts_with(kInboxOwnerTempPrefix)) return false;
  }
  return true;
}

// The result may name another mailbox than record does, and that is not an error here: the caller
// has to compare the two before using the inbox.
Result<InboxOwnerRecord> bind_inbox_directory(std::string_view inbox, const InboxOwnerRecord& record) {
  if (record.mailbox_id == 0) return Error::msg("invalid mailbox_id=0 for inbox binding");
  const std::string dir(inbox);
  // A failed lookup is let through, since a missing directory is normal at this point and is
  // created next.
  if (auto kind = platform::file_kind(dir); kind && *kind != platform::FileKind::Directory) {
    return not_a_regular_directory(inbox);
  }
  if (auto made = create_directories_durably(dir); !made) {
    return Error::msg("failed to prepare inbox directory '{}': {}", display_path(inbox), made.error().message());
  }
  // This must come before the emptiness test: a bound inbox usually holds mail, and would
  // otherwise be refused as having an unknown owner.
  ZUVEK_TRY(std::optional<Record> existing, read_inbox_owner(inbox));
  if (existing) return std::move(*existing);
  ZUVEK_TRY(bool empty, is_inbox_dir_empty(inbox));
  if (!empty) {
    return Error::msg(
        "refusing to bind non-empty inbox directory '{}' with unknown owner (move existing files out or use an empty "
        "directory)",
        display_path(inbox));
  }

  Record written = record;
  written.schema_version = 1;
  auto email = local_mailbox_address(record.email);
  if (!email) return Error::msg("invalid owner email for inbox binding: {}", email.error().message());
  written.email = std::move(*email);
  const std::string text = serialize_inbox_owner(written);

  ZUVEK_TRY(std::string temp, temporary_marker_path(inbox));
  // The text is written and synced under the temporary name first, so the marker name can only
  // ever appear with the complete record behind it.
  if (auto created = write_new_file_synced(temp, text); !created) {
    // A name that was already taken belongs to someone else: only a file of ours is removed.
    if (!platform::is_already_exists(created.error())) remove_quietly(temp);
    return Error::msg("failed to write temporary inbox owner marker '{}': {}", display_path(temp),
                      created.error().message());
  }

  const std::string marker = platform::join_path(dir, kInboxOwnerName);
  // A hard link fails when the target name exists, whereas a rename would replace it. That makes
  // this the deciding step: of two binders with finished temporary files, one link succeeds and
  // the other takes the branch for an existing marker.
  auto linked = platform::hard_link(temp, marker);
  if (linked) {
    remove_quietly(temp);
    // Makes the new directory entry durable. If this fails the marker is already in place, so a
    // repeated bind finds it and returns its record.
    if (auto synced = platform::sync_directory(dir); !synced) {
      return Error::msg("failed to publish inbox owner marker '{}': {}", display_path(marker), synced.error().message());
    }
    return written;
  }
  if (platform::is_already_exists(linked.error())) {
    remove_quietly(temp);
    return adopt_existing_marker(inbox, marker);
  }
  // The temporary file is handed over intact here, because the fallback renames it into place; the
  // remaining failures below remove it at once.
  if (platform::is_hard_link_refused(linked.error())) return publish_under_lock(inbox, temp, marker, written);
  remove_quietly(temp);
  return Error::msg("failed to publish inbox owner marker '{}': {}", display_path(marker), linked.error().message());
}

}  // namespace zuvek::store
