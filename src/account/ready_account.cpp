#include "account/ready_account.h"

#include "account/ticket_claim.h"

namespace zuvek::account {

Result<void> require_ready_account(const store::LocalIdentity& identity) {
  if (!identity.id) return Error("account not ready");
  if (!identity.token) return Error("missing token");
  return ok();
}

Result<store::LocalIdentity> claim_ready_account(const Server& server, const std::string& config_path) {
  ZUVEK_TRY(store::LocalIdentity identity, claim_registration_ticket(server, config_path, std::nullopt, true));
  ZUVEK_CHECK(require_ready_account(identity));
  return identity;
}

}  // namespace zuvek::account
