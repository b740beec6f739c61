// Joining the team of the account whose Account API key the mailbox presents.
#pragma once

#include <string>
#include <string_view>

#include "account/server.h"
#include "base/result.h"
#include "json/value.h"
#include "store/identity.h"

namespace zuvek::account {

using store::LocalIdentity;
using store::TeamCardPatch;

// The join body: the card's value form with "api_key" (trimmed) and "team_only", keys ascending.
SecretString join_request_body(const TeamCardPatch& card, std::string_view api_key, bool team_only);

// The string items of a reply's "whitelist" array; none when the reply has no such array.
std::optional<std::vector<std::string>> whitelist_of(const json::Value& reply);

// POSTs the join, stores the returned allow list, drops the pending team settings and saves.
// Gives the server's reply as a JSON value.
Result<json::Value> join_team(const Server& server, const std::string& config_path, LocalIdentity& identity,
                              std::string_view api_key, const TeamCardPatch& card, bool team_only);

}  // namespace zuvek::account
