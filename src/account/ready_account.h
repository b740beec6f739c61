// The readiness every command that uses the mailbox needs: a claimed account with its token.
#pragma once

#include <string>

#include "account/server.h"
#include "base/result.h"
#include "store/identity.h"

namespace zuvek::account {

// "account not ready" without a mailbox id, "missing token" without a token.
Result<void> require_ready_account(const store::LocalIdentity& identity);

// Claims a pending ticket (waiting while the server answers 202), then require_ready_account.
Result<store::LocalIdentity> claim_ready_account(const Server& server, const std::string& config_path);

}  // namespace zuvek::account
