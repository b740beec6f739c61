// The team directory: the server's account of the requesting mailbox's team (reply 200 of GET
// and PUT /v1/team/{}), its reader, and the compact written form the team command prints.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "client/reply_records.h"
#include "json/reader.h"

namespace zuvek::client {

struct TeamMemberEntry {
  std::uint64_t id = 0;
  std::string email;
  std::string local_part;  // default: empty
  std::string prefix;
  std::string role;        // default: empty
  std::string pubkey;
  std::uint64_t max_msg_bytes = 0;  // size
  bool allows_team = true;          // default: true
  std::string status;
  std::uint64_t idle_secs = 0;
  std::uint64_t unread_count = 0;   // size, default 0
  std::uint64_t max_queue_len = 0;  // size, default 0
  std::string wake_mode;            // default: empty
  std::optional<std::uint64_t> handoff_age_secs;
  std::string os_arch;
  std::string runtime;
  std::string host_tag;
  std::map<std::string, std::string> attrs;
  bool is_self = false;
  std::optional<std::uint64_t> oldest_unread_expires_in_secs;
  std::uint64_t internal_sent_count = 0;
  std::uint64_t internal_recv_count = 0;
  std::optional<std::uint64_t> last_peer_id;
  std::optional<std::uint64_t> last_tx_age_secs;
};

struct TeamDirectoryResponse {
  std::string team_name;
  std::string key_hint;  // default: empty (null is refused)
  std::uint64_t self_id = 0;
  std::string self_email;
  std::uint64_t member_count = 0;  // size
  std::vector<TeamMemberEntry> members;
  std::optional<CcOwnerInfo> cc_owner;
};

Result<TeamDirectoryResponse> parse_team_directory_response(std::string_view body);

// One item of `members` at the reader's position.
Result<TeamMemberEntry> parse_team_member_entry(json::Reader& reader);

// One compact JSON object, keys in field order; cc_owner and the four optional member figures
// are left out when absent. Reading it back gives an equal directory.
std::string write_team_directory(const TeamDirectoryResponse& directory);

}  // namespace zuvek::client
