/*
 * Takes a send from its request to one of the roads. send_message checks the fields, readies the
 * account, creates the id and normalises the recipient, then gathers all of it in a SendContext.
 * choose_road picks by the recipient: a team handle, an internal address or external mail. A step
 * that fails returns its error, and the later ones do not run.
 */
#include "messaging/send_message.h"

#include "account/ready_account.h"
#include "base/address.h"
#include "base/options.h"
#include "crypto/message_id.h"
#include "daemon/last_activity.h"
#include "messaging/recipient.h"
#include "messaging/send_context.h"
#include "store/known_peers.h"

namespace zuvek::messaging {
namespace {

// Called on the separate roads and not up front, because external mail is exempt and is recognised
// only after the address has been classified.
Result<void> check_require_next(const SendRequest& r) {
  if (r.require_next && !r.thread.receipt && !r.thread.next) {
    return Error(
        "missing --next <continue|handoff|blocked|done|fyi> (required because ZUVEK_REQUIRE_NEXT=1; receipts "
        "--seen/--accept and external SMTP are exempt)");
  }
  return ok();
}

Result<bool> is_internal_address(const SendContext& c) {
  // This also guarantees the '@' that the domain_part_of dereference below needs.
  if (c.recipient.find('@') == std::string::npos || !is_address_charset(c.recipient)) {
    return Error("invalid recipient email address");
  }
  if (is_mail_host_of_domain(c.own_domain, *domain_part_of(c.recipient))) return true;
  // An address on another domain counts as internal only when it is already pinned. A failed
  // lookup is returned as an error, since treating it as "not pinned" would send the mail
  // unsealed.
  auto pinned = store::is_peer_pinned(c.request.config_path, c.recipient);
  if (!pinned) return pinned.error().to_error();
  return *pinned;
}

// A send that reached one recipient tells a waiting process of this identity to poll soon;
// the marker is best effort.
Result<SendReport> mark_activity(const SendContext& c, Result<SendReport> sent) {
  if (sent) daemon::write_last_activity(c.request.config_path, crypto::now_ms());
  return sent;
}

Result<SendReport> choose_road(const SendContext& c) {
  // Handles are parsed first: "@team" has an '@' and allowed characters, so it would otherwise
  // pass as an address.
  ZUVEK_TRY(std::optional<std::string> handle, parse_team_handle(c.recipient));
  if (handle) {
    ZUVEK_CHECK(check_require_next(c.request));
    if (*handle == "team") return send_to_team(c, *handle);
    return mark_activity(c, send_to_team(c, *handle));
  }
  ZUVEK_TRY(bool internal, is_internal_address(c));
  if (!internal) return mark_activity(c, send_external(c));
  ZUVEK_CHECK(check_require_next(c.request));
  return mark_activity(c, send_to_address(c));
}

}  // namespace

Result<SendReport> send_message(const SendRequest& request) {
  ZUVEK_CHECK(check_thread_fields(request.thread));
  ZUVEK_TRY(store::LocalIdentity identity, account::claim_ready_account(request.server, request.config_path));
  ZUVEK_TRY(std::string message_id, crypto::new_message_id());
  std::string recipient = normalized_address(request.to);
  if (recipient.empty()) return Error("invalid recipient email address");
  // The context holds references and views into request and identity, so both must outlive
  // choose_road. The account step must have set id and token, which are dereferenced here.
  const SendContext context{request,
                            *identity.id,
                            identity.token->view(),
                            identity.email,
                            identity.privkey_hex.view(),
                            std::move(message_id),
                            std::move(recipient),
                            own_mail_domain(identity.email)};
  return choose_road(context);
}

}  // namespace zuvek::messaging
