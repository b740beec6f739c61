#include "store/inbox_mail.h"

#include <algorithm>

#include "base/utf8.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/path.h"
#include "store/path_compare.h"
#include "store/paths.h"

namespace zuvek::store {
namespace {

// Opened without following a link and without blocking on a FIFO, so that whatever replaced
// the checked file meanwhile is refused rather than read.
Result<SecretString> read_mail_text(const std::string& path) {
  ZUVEK_TRY(platform::FileDescriptor file, platform::open_file_for_read(path, platform::Symlinks::Refuse));
  ZUVEK_TRY(SecretString text, platform::read_all_secret(file));
  if (!is_valid_utf8(text.view())) return Error(std::string(kNotUtf8Stream));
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
  if (!name->starts_with("mail-") || !name->ends_with(".json")) {
    return Error::msg("message file '{}' is not a valid inbox mail file", shown);
  }
  auto text = read_mail_text(*resolved);
  if (!text) return mail_file_read_error(*resolved, text.error());
  auto payload = crypto::deserialize_cleartext_payload(text->view());
  if (!payload) return mail_file_json_error(*resolved, payload.error());
  return InboxMailEntry{std::move(*name), std::move(payload).value()};
}

std::vector<InboxMailEntry> list_mail_files(std::string_view inbox) {
  std::vector<InboxMailEntry> entries;
  auto resolved = platform::canonical_path(std::string(inbox));
  if (!resolved) return entries;
  auto names = platform::list_directory(*resolved);
  if (!names) return entries;
  for (const std::string& name : *names) {
    const std::string path = platform::join_path(*resolved, name);
    auto kind = platform::file_kind(path);
    if (!kind || *kind == platform::FileKind::Directory || *kind == platform::FileKind::Symlink) continue;
    auto entry = validate_mail_file(*resolved, inbox, path);
    if (entry) entries.push_back(std::move(entry).value());
  }
  std::stable_sort(entries.begin(), entries.end(), [](const InboxMailEntry& a, const InboxMailEntry& b) {
    return a.payload.received_at_ms > b.payload.received_at_ms;
  });
  return entries;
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
