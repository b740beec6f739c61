/*
 * Finds the one stored message that a selector names. A selector with a slash or backslash is
 * taken as a path and one ending in ".json" as a file name in the inbox; both load just that file.
 * Other selectors are looked up in the inbox listing, where the forms are tried in a fixed order
 * and the first that fits wins.
 */
#include "messaging/reply_target.h"

#include "base/address.h"
#include "base/decimal.h"
#include "base/text.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace zuvek::messaging {
namespace {

using store::InboxMailEntry;

// Leaves a moved-from entry behind, so the list should not be searched again afterwards; i must be
// in range.
store::InboxMailEntry take(std::vector<InboxMailEntry>& entries, std::size_t i) { return std::move(entries[i]); }

Result<InboxMailEntry> by_message_id(std::vector<InboxMailEntry>& entries, std::string_view id, std::string_view inbox) {
  std::vector<InboxMailEntry> found;
  // The scan does not stop at the first hit, because several files can carry the same id and that
  // must be reported. An entry without an id compares unequal to any id.
  for (InboxMailEntry& entry : entries) {
    if (entry.payload.message_id == id) found.push_back(std::move(entry));
  }
  if (found.empty()) return Error::msg("message_id '{}' not found in '{}'", id, inbox);
  if (found.size() > 1) {
    return Error::msg("ambiguous message_id '{}': matched {} messages in '{}' (pass the exact mail file path instead)",
                      id, found.size(), inbox);
  }
  return take(found, 0);
}

Result<InboxMailEntry> from_listing(std::string_view inbox, std::string_view selector) {
  std::vector<InboxMailEntry> entries = store::list_mail_files(inbox);
  if (entries.empty()) return Error::msg("no messages found in '{}'", inbox);
  // A selector in id form is settled here: if no entry has it, it is not retried as part of a name
  // or sender.
  if (is_valid_message_id(selector)) return by_message_id(entries, selector, inbox);
  if (selector.size() == 6 && ascii_lowercase(selector) == "latest") return take(entries, 0);
  // With five entries "2" takes entries[1], even if some file name contains a 2; "0" and "6" fall
  // through to the text matches.
  if (auto index = parse_unsigned_decimal(selector); index && *index >= 1 && *index <= entries.size()) {
    return take(entries, *index - 1);
  }
  // Exact names are tried over the whole list first, since the partial match could stop at an
  // earlier entry that merely contains the selector.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].file_name == selector) return take(entries, i);
  }
  if (auto i = match_message_entry(entries, selector, ascii_lowercase(selector))) return take(entries, *i);
  return Error::msg("message '{}' not found in '{}'", selector, inbox);
}

}  // namespace

std::optional<std::size_t> match_message_entry(const std::vector<InboxMailEntry>& entries, std::string_view selector,
                                               std::string_view lowered) {
  // Both tests run on one entry before the next is looked at, so an earlier sender match beats a
  // later file name match. An empty selector would match the first entry; resolve_target_message
  // refuses it beforehand.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].file_name.find(selector) != std::string::npos) return i;
    if (ascii_lowercase(entries[i].payload.from).find(lowered) != std::string::npos) return i;
  }
  return std::nullopt;
}

Result<InboxMailEntry> resolve_target_message(std::string_view inbox, std::string_view raw_selector) {
  const std::string selector(trim_whitespace(raw_selector));
  if (selector.empty()) return Error("target message identifier cannot be empty");
  if (selector.find('/') != std::string::npos || selector.find('\\') != std::string::npos) {
    // The path is used as written and is not joined to the inbox.
    if (!platform::file_kind(selector)) return Error::msg("message file '{}' not found", selector);
    return store::load_mail_file_in_inbox(inbox, selector);
  }
  if (selector.size() >= 5 && selector.ends_with(".json")) {
    const std::string path = platform::join_path(inbox, selector);
    if (!platform::file_kind(path)) return Error::msg("message file '{}' not found in '{}'", selector, inbox);
    return store::load_mail_file_in_inbox(inbox, path);
  }
  return from_listing(inbox, selector);
}

}  // namespace zuvek::messaging
