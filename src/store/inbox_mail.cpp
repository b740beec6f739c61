#include "store/inbox_mail.h"

#include <algorithm>

#include "base/utf8.h"
#include "platform/directory.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/path.h"
#include "store/path_compare.h"
#include "store/paths.h"

namespace zuvek::store {
namespace {

// A mail file holds one message: anything larger is no mail file of ours, and is never read
// whole (a sparse file of any size costs nothing to make).
constexpr std::size_t kMailFileLimit = std::size_t{64} << 20;

// Opened without following a link and without blocking on a FIFO, so that whatever replaced
// the checked file meanwhile is refused rather than read.
Result<std::string_view> read_mail_text(const std::string& path, SecretString& buffer) {
  ZUVEK_TRY(platform::FileDescriptor file, platform::open_file_for_read(path, platform::Symlinks::Refuse));
  return platform::read_regular_into(file, buffer, kMailFileLimit);
}

bool is_mail_file_name(std::string_view name) { return name.starts_with("mail-") && name.ends_with(".json"); }

// The text of a mail file as the gate and the listing take it: read, then valid UTF-8 (which
// the payload's reader then need not check string by string).
Result<std::string_view> utf8_text(Result<std::string_view> text) {
  if (text && !is_valid_utf8(*text)) return Error(std::string(kNotUtf8Stream));
  return text;
}

}  // namespace

Error mail_file_read_error(std::string_view path, const Error& cause) {
  return Error::msg("failed to read message file '{}': {}", display_path(path), cause.message());
}

Error mail_file_json_error(std::string_view path, const Error& cause) {
  return Error::msg("invalid message JSON in '{}': {}", display_path(path), cause.message());
}

Result<InboxMailEntry> validate_mail_file(std::string_view resolved_inbox, std::string_view inbox,
                                          std::string_view file_path) {
  const std::string path(file_path);
  const std::string shown = display_path(file_path);
  auto own_kind = platform::file_kind(path);
  if (!own_kind) return Error::msg("failed to inspect message file '{}': {}", shown, own_kind.error().message());
  auto resolved = platform::canonical_path(path);
  if (!resolved) return Error::msg("failed to resolve message file '{}': {}", shown, resolved.error().message());
  auto target = platform::target_kind(*resolved);
  if (!target || *target != platform::FileKind::Regular) {
    return Error::msg("message file '{}' is not a regular file", shown);
  }
  auto parent = platform::parent_path(*resolved);
  if (!parent || !same_path(*parent, resolved_inbox)) {
    return Error::msg(
        "message file '{}' is outside inbox directory '{}' (pass matching --inbox-dir or set ZUVEK_INBOX_DIR)", shown,
        display_path(inbox));
  }
  if (*own_kind == platform::FileKind::Symlink) {
    return Error::msg("message file '{}' must be a regular file (symlinks are not allowed)", shown);
  }
  auto name = platform::file_name(*resolved);
  if (!name || name->empty() || !is_valid_utf8(*name)) return Error::msg("invalid message file path '{}'", shown);
  if (!is_mail_file_name(*name)) return Error::msg("message file '{}' is not a valid inbox mail file", shown);
  SecretString buffer;
  SecretString keep;
  const Result<std::string_view> text = utf8_text(read_mail_text(*resolved, buffer));
  if (!text) return mail_file_read_error(*resolved, text.error());
  auto payload = crypto::deserialize_cleartext_payload_view(*text, keep);
  if (!payload) return mail_file_json_error(*resolved, payload.error());
  return InboxMailEntry{std::move(*name), payload->to_payload()};
}

void visit_mail_files(std::string_view inbox, const MailFileVisit& visit) {
  auto resolved = platform::canonical_path(std::string(inbox));
  if (!resolved) return;
  // Each entry is read once, relative to the open directory: an entry of the resolved inbox that
  // is no link resolves to itself, so the gate's path checks hold by construction and only its
  // name, regular-file, text and payload checks remain, in the gate's order.
  auto directory = platform::Directory::open(*resolved);
  if (!directory) return;
  auto found = directory->entries();
  if (!found) return;
  // One file buffer and one buffer of decoded strings serve every file: their storage is
  // reused, and wiped once at the end, rather than allocated and wiped per file.
  SecretString buffer;
  SecretString keep;
  for (const platform::DirectoryEntry& item : *found) {
    if (item.kind == platform::FileKind::Directory || item.kind == platform::FileKind::Symlink) continue;
    if (item.name.empty() || !is_valid_utf8(item.name) || !is_mail_file_name(item.name)) continue;
    const Result<std::string_view> text = utf8_text(directory->read_regular_file(item.name, buffer, kMailFileLimit));
    if (!text) continue;
    auto payload = crypto::deserialize_cleartext_payload_view(*text, keep);
    if (payload) visit(item.name, *payload);
  }
}

std::vector<InboxMailEntry> list_mail_files(std::string_view inbox) {
  std::vector<InboxMailEntry> entries;
  visit_mail_files(inbox, [&](std::string_view name, const crypto::CleartextMailPayloadView& payload) {
    entries.push_back(InboxMailEntry{std::string(name), payload.to_payload()});
  });
  // One sort of positions: entries are heavy to move.
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return store::listed_before(entries[a].payload.received_at_ms, entries[a].file_name,
                                entries[b].payload.received_at_ms, entries[b].file_name);
  });
  std::vector<InboxMailEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  return sorted;
}

Result<InboxMailEntry> load_mail_file_in_inbox(std::string_view inbox, std::string_view file_path) {
  auto resolved = platform::canonical_path(std::string(inbox));
  if (!resolved) {
    return Error::msg("inbox directory '{}' is missing or unreadable: {}", display_path(inbox),
                      resolved.error().message());
  }
  return validate_mail_file(*resolved, inbox, file_path);
}

}  // namespace zuvek::store
