// Reading mail files back from the inbox: the one gate that decides whether a path names a
// genuine mail file of this inbox, and the listing of all of them, newest first. Only reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "crypto/payload.h"

namespace zuvek::store {

struct InboxMailEntry {
  std::string file_name;  // "mail-" ... ".json", the last component of the resolved path
  crypto::CleartextMailPayload payload;
};

// "failed to read message file '{}': {}" and "invalid message JSON in '{}': {}".
Error mail_file_read_error(std::string_view path, const Error& cause);
Error mail_file_json_error(std::string_view path, const Error& cause);

// The entry of a regular "mail-*.json" file directly inside the inbox, read and parsed; a
// link, a directory, a device or a file elsewhere is refused. resolved_inbox is the inbox's
// canonical path, inbox its path as given (shown in messages).
Result<InboxMailEntry> validate_mail_file(std::string_view resolved_inbox, std::string_view inbox,
                                          std::string_view file_path);

// Calls visit with the name and payload of every valid mail file of the inbox, in the file
// system's order, with the checks of validate_mail_file; files that fail them are skipped, and
// a missing inbox visits nothing. The views last only for the call: a listing keeps what it
// shows, not every file.
using MailFileVisit = std::function<void(std::string_view name, const crypto::CleartextMailPayloadView& payload)>;
void visit_mail_files(std::string_view inbox, const MailFileVisit& visit);

// The listing's order: newer received_at_ms first, then by file name, so that the order never
// depends on the file system's. True when a comes before b.
inline bool listed_before(std::uint64_t a_received_at_ms, std::string_view a_name, std::uint64_t b_received_at_ms,
                          std::string_view b_name) {
  return a_received_at_ms != b_received_at_ms ? a_received_at_ms > b_received_at_ms : a_name < b_name;
}

// Every valid mail file of the inbox in the order of listed_before; the files of
// visit_mail_files.
std::vector<InboxMailEntry> list_mail_files(std::string_view inbox);

// validate_mail_file after resolving inbox, which fails with "inbox directory '{}' is
// missing or unreadable: {}".
Result<InboxMailEntry> load_mail_file_in_inbox(std::string_view inbox, std::string_view file_path);

}  // namespace zuvek::store
