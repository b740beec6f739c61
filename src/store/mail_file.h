// The no-overwrite store of received mail files in the inbox directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvek::store {

// "mail-{received_at_ms}-id{msg_id}.json".
std::string mail_file_name(std::uint64_t received_at_ms, std::uint64_t msg_id);

// Stores content as "mail-{}-id{}.json" in inbox (created with its parents) and returns the
// name used. A file at that name with the same bytes counts as this message; other content
// there makes it try "mail-{}-id{}-{8 hex}.json" with fresh random digits, 8 times at most,
// then fail with "unable to allocate unique mail file name without overwriting". Never
// overwrites. A name appears only for the whole content already flushed, and a stopped
// write leaves no name behind (but the hidden temporary where unnamed files are refused,
// and partial bytes under the name where links and no-replace renames are refused too).
// Success means the file and its directory entry are flushed to the disk; other failures
// are the operating system's error.
Result<std::string> store_mail_file(std::string_view inbox, std::uint64_t received_at_ms, std::uint64_t msg_id,
                                    std::string_view content);

}  // namespace zuvek::store
