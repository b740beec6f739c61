// The allow command: shows and edits the server's allow list of this mailbox and keeps the
// identity's copy (allow_list) in step with what the server reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/server.h"
#include "base/result.h"

namespace zuvek::account {

// The entries the words name: "--" words dropped with their value, trimmed, ASCII-lowercased,
// blanks and repeats dropped (the first occurrence wins).
std::vector<std::string> normalize_allow_entries(const std::vector<std::string>& words);

// Removes every element equal byte for byte to one of the entries; the rest keep their order.
void remove_listed_entries(std::vector<std::string>& list, const std::vector<std::string>& entries);

// The address from its last '@' on; none without an address or without '@'.
std::optional<std::string> domain_suffix_of(const std::optional<std::string>& address);

// The suffix, else "@" and the default mail domain.
std::string mail_domain_suffix_or_default(const std::optional<std::string>& suffix);

// The compact "allow_list" body of a PUT: {"entries":[...]}.
std::string allow_entries_body(const std::vector<std::string>& entries);

// Runs the action ("list" when none was given) with the remaining words; prints the result line.
Result<void> run_allow_command(const Server& server, const std::string& config_path, std::string_view action,
                               const std::vector<std::string>& words);

}  // namespace zuvek::account
