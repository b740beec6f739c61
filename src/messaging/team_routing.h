// Team handles: the team directory the server gives, the teammates a handle names, and the
// checks every chosen teammate passes before anything is composed for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "client/team_directory.h"
#include "crypto/x25519.h"
#include "platform/socket_address.h"

namespace zuvek::messaging {

// The member's local part (else its email up to '@'), trimmed and lowercased.
std::string teammate_handle_key(const client::TeamMemberEntry& member);
// The member's prefix (else the handle key cut before its last '-'), trimmed and lowercased.
std::string teammate_prefix_key(const client::TeamMemberEntry& member);

// The chosen members in directory order: "team" gives every other member, any other handle
// exactly one (by handle key, else by prefix key), or the routing error.
Result<std::vector<const client::TeamMemberEntry*>> resolve_team_handle(
    std::string_view handle, const std::vector<client::TeamMemberEntry>& members);

// GET /v1/team/{id}; self_email comes back trimmed and lowercased and checked against the
// identity's email (when it has one).
Result<client::TeamDirectoryResponse> read_team_directory(const platform::SocketAddress& server,
                                                          std::string_view credential, std::uint64_t mailbox_id,
                                                          const std::optional<std::string>& identity_email);

struct CheckedTeammate {
  std::string address;  // trimmed, lowercased
  crypto::X25519PublicKey key;
};

// The teammate's address must be on the service (or pinned), its key usable; the key is pinned.
Result<CheckedTeammate> check_teammate(const client::TeamMemberEntry& member, std::string_view own_domain,
                                       std::string_view config_path);

}  // namespace zuvek::messaging
