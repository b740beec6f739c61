/*
 * Decides whether an inbox directory may be used with the selected identity, and has an owner
 * marker written when a free directory is claimed. check_inbox_ownership asks in a fixed order:
 * path kind, sibling identity, marker, emptiness; the first refusal ends it with an error.
 * bind_inbox_owner runs that check and passes only an Unbound directory with a Ready identity on
 * to publish_inbox_owner. The check and the publishing step both compare a marker with the
 * identity through names_mailbox, so they agree on what a match is.
 */
#include "store/inbox_ownership.h"

#include <optional>

#include "base/text.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "store/inbox_owner.h"
#include "store/path_compare.h"
#include "store/paths.h"

namespace zuvek::store {
namespace {

using Kind = IdentityFileState::Kind;

bool names_mailbox(std::string_view email, std::uint64_t mailbox_id, const IdentityFileState& selected) {
  return selected.kind == Kind::Ready && mailbox_id == selected.mailbox_id &&
         trim_and_lowercase(email) == ascii_lowercase(selected.email);
}

// Whether inbox is the standard inbox of the selected identity; errors for a sibling
// identity that cannot be read or belongs to someone else.
Result<bool> is_own_standard_inbox(std::string_view inbox, std::string_view config_path, ConfigSource source,
                                   const IdentityFileState& selected) {
  if (platform::last_component(inbox) != "inbox") return false;
  const std::string parent = platform::parent_path(inbox).value_or("");
  // A bare "inbox" has no parent part, so its sibling is plain "identity.json", which
  // resolve_path_strict completes from the current directory.
  const std::string joined = parent.empty() ? "identity.json" : platform::join_path(parent, "identity.json");
  ZUVEK_TRY(const std::string sibling, resolve_path_strict(joined));
  const IdentityFileState state = read_identity_mailbox(sibling);
  switch (state.kind) {
    // No identity beside the directory is no conflict; the marker and the emptiness test then
    // decide.
    case Kind::Missing: return false;
    case Kind::Unreadable:
      return Error::msg(
          "inbox ownership check failed: standard sibling identity '{}' for inbox '{}' is unreadable ({}); actual "
          "mailbox cannot be read",
          display_path(sibling), display_path(inbox), state.reason);
    // A pending sibling is not compared by mailbox, so only being the selected config file itself
    // makes the inbox its own.
    case Kind::Pending:
      if (same_path(sibling, config_path)) return true;
      return Error::msg(
          "inbox ownership conflict: '{}' is paired with unclaimed/incomplete sibling identity '{}' (whereas selected "
          "config '{}' is {})",
          display_path(inbox), display_path(sibling), display_path(config_path), describe_mailbox_state(selected));
    case Kind::Ready:
      if (same_path(sibling, config_path)) return true;
      // A second config file for the same mailbox also owns the inbox: the paths may differ as
      // long as id and address are equal.
      if (selected.kind == Kind::Ready && selected.mailbox_id == state.mailbox_id && selected.email == state.email) {
        return true;
      }
      return Error::msg(
          "inbox ownership conflict: '{}' is the standard inbox paired with '{}' (mailbox '{}'), whereas selected "
          "config '{}' (source={}) is {}; `--inbox-dir` only changes storage location and does not select an "
          "identity \xE2\x80\x94 pass `--config {}` (or set ZUVEK_CONFIG)",
          display_path(inbox), display_path(sibling), state.email, display_path(config_path),
          config_source_name(source), describe_mailbox_state(selected), display_path(sibling));
  }
  return false;
}

}  // namespace

std::string describe_mailbox_state(const IdentityFileState& state) {
  switch (state.kind) {
    case Kind::Missing: return "missing config";
    case Kind::Unreadable: return "unreadable/corrupted mailbox";
    case Kind::Pending: return "pending/unclaimed mailbox";
    case Kind::Ready: return fmt::format("'{}'", state.email);
  }
  return {};
}

Result<InboxOwnership> check_inbox_ownership(std::string_view inbox, std::string_view config_path, ConfigSource source,
                                             const IdentityFileState& selected) {
  // A path whose attributes cannot be read (not created yet, say) is judged by the later steps.
  if (auto kind = platform::file_kind(std::string(inbox)); kind && *kind != platform::FileKind::Directory) {
    return Error::msg("inbox path '{}' must be a regular directory (not a symlink or file)", display_path(inbox));
  }
  // The sibling is judged before the marker, so a foreign sibling identity refuses even a marker
  // that names the selected mailbox. The answer is kept until the marker is read, because a
  // marker, where there is one, outranks it.
  ZUVEK_TRY(const bool standard, is_own_standard_inbox(inbox, config_path, source, selected));
  ZUVEK_TRY(const std::optional<InboxOwnerRecord> marker, read_inbox_owner(inbox));
  if (marker) {
    if (names_mailbox(marker->email, marker->mailbox_id, selected)) return InboxOwnership::Bound;
    return Error::msg(
        "inbox ownership conflict: '{}' is bound ('.inbox-owner') to '{}' (mailbox_id={}), whereas selected config "
        "'{}' (source={}) is {}",
        display_path(inbox), marker->email, marker->mailbox_id, display_path(config_path), config_source_name(source),
        describe_mailbox_state(selected));
  }
  // Without a marker a standard inbox passes with mail already in it; the emptiness test below is
  // for other directories.
  if (standard) return InboxOwnership::StandardInbox;
  ZUVEK_TRY(const bool empty, is_inbox_dir_empty(inbox));
  if (empty) return InboxOwnership::Unbound;
  return Error::msg(
      "inbox directory '{}' is non-empty and has no owner marker ('.inbox-owner'); refusing to guess ownership or "
      "silently claim existing files \xE2\x80\x94 move existing files out or use an empty directory",
      display_path(inbox));
}

Result<void> publish_inbox_owner(std::string_view inbox, std::string_view config_path,
                                 const IdentityFileState& selected) {
  const InboxOwnerRecord record{1, selected.email, selected.mailbox_id, display_path(config_path)};
  // bind_inbox_directory hands back the record that governs, which need not be the one passed in.
  // Two binders for the same mailbox thus both succeed, while one that finds another mailbox there
  // gets the conflict error.
  ZUVEK_TRY(const InboxOwnerRecord governing, bind_inbox_directory(inbox, record));
  if (names_mailbox(governing.email, governing.mailbox_id, selected)) return ok();
  return Error::msg(
      "inbox ownership conflict: '{}' was bound concurrently to '{}' (mailbox_id={}), whereas selected config '{}' "
      "belongs to '{}'",
      display_path(inbox), governing.email, governing.mailbox_id, display_path(config_path), selected.email);
}

Result<void> bind_inbox_owner(std::string_view inbox, std::string_view config_path, ConfigSource source,
                              const IdentityFileState& selected) {
  ZUVEK_TRY(const InboxOwnership ownership, check_inbox_ownership(inbox, config_path, source, selected));
  // Success does not mean that a marker exists: an Unbound inbox with a missing, unreadable or
  // pending identity also ends here, unmarked.
  if (ownership != InboxOwnership::Unbound || selected.kind != Kind::Ready) return ok();
  return publish_inbox_owner(inbox, config_path, selected);
}

}  // namespace zuvek::store
