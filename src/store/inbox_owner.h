// .inbox-owner: the marker that binds an inbox directory to one mailbox. It is published
// once, complete, through a hard link (or a locked rename where links are refused), and
// nothing rewrites or removes it afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::store {

struct InboxOwnerRecord {
  std::uint32_t schema_version = 1;
  std::string email;
  std::uint64_t mailbox_id = 0;
  std::optional<std::string> config_path;
  friend bool operator==(const InboxOwnerRecord&, const InboxOwnerRecord&) = default;
};

inline constexpr std::string_view kInboxOwnerName = ".inbox-owner";
// Temporary markers begin with this, and the fallback's lock file is named after it.
inline constexpr std::string_view kInboxOwnerTempPrefix = ".inbox-owner.tmp.";

// Pretty JSON in field order, config_path left out when absent.
std::string serialize_inbox_owner(const InboxOwnerRecord& record);

// Reads a record (object or array form); the reader's error otherwise.
Result<InboxOwnerRecord> parse_inbox_owner(std::string_view text);

// The marker of inbox, checked (schema_version 1, mailbox_id not 0, a valid address) and with
// its address normalised; nullopt when there is none. Fails with a message naming the marker.
Result<std::optional<InboxOwnerRecord>> read_inbox_owner(std::string_view inbox);

// True when inbox is missing or holds nothing but the marker and temporary markers; fails
// when it is not a regular directory or cannot be listed.
Result<bool> is_inbox_dir_empty(std::string_view inbox);

// Binds an empty inbox to record (schema_version forced to 1, address normalised), creating
// the directory with its parents. Returns the record that governs the directory afterwards:
// the one written, or the one another binder published first.
Result<InboxOwnerRecord> bind_inbox_directory(std::string_view inbox, const InboxOwnerRecord& record);

}  // namespace zuvek::store
