// A fresh, unregistered identity: new keys from the secure random source and the
// placeholder allow-list entry that the account's default list replaces once it is ready.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/identity.h"

namespace zuvek::account {

using store::LocalIdentity;
using store::TeamCardPatch;

// True when the whole text is an IPv4 or IPv6 address literal (no brackets, no zone).
bool is_ip_literal(std::string_view text);

// "@" and the server host, or "@" and the default mail domain for an unset host, an address
// literal or exactly "localhost".
std::string draft_allow_entry(const std::optional<std::string>& server_host);

// The draft: keys, key id, reg_auth_mode ("api_key", absent for a pro key, else "anonymous").
Result<LocalIdentity> new_identity_draft(bool api_key_present, bool pro_key_present, std::string_view prefix);

}  // namespace zuvek::account
