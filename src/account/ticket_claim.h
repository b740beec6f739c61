// Turning a pending identity into a ready one: the ticket claim (with a second registration
// of the same keys when the server has lost the ticket) and the team settings that init left
// pending, sent once the account is ready. Every change is saved before the claim returns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/server.h"
#include "base/result.h"
#include "store/identity.h"

namespace zuvek::account {

using store::LocalIdentity;
using store::TeamCardPatch;

// The pause between claims while the server answers 202: 1 s for 0, at most 15 s.
std::uint32_t claim_pause_secs(std::uint64_t ready_in_secs);

// Loads identity.json, claims its ticket (again and again while `wait` and the server
// answers 202), applies pending team settings, and gives the identity as it then stands.
// `credential` is the registration credential, used only to register again after a lost ticket.
Result<LocalIdentity> claim_registration_ticket(const Server& server, const std::string& config_path,
                                                std::optional<std::string_view> credential, bool wait);

// Sends the pending team-only allow list and the pending card of a ready identity, removing
// each from the identity (and saving) once the server has accepted it.
Result<void> apply_pending_team_settings(const Server& server, const std::string& config_path,
                                         LocalIdentity& identity);

// Stores a ready reply (201) as init and the claim keep it: default allow list, id, email and
// token set, ticket and reg_auth_mode removed, saved. A reply that a later command would refuse
// (an address invalid as given, id 0, a blank token or one with a control character) is not
// kept: nothing is saved and the token is wiped.
Result<void> keep_ready_account(const std::string& config_path, LocalIdentity& identity, std::string_view reply_body);

// True when any team setting waits to be sent.
bool has_pending_team_settings(const LocalIdentity& identity);

}  // namespace zuvek::account
