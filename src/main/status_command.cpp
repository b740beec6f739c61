#include "main/status_command.h"

#include "account/ticket_claim.h"
#include "json/members.h"
#include "json/writer.h"
#include "main/dispatch.h"
#include "main/output.h"

namespace zuvek::cli {
namespace {

// A pending registration gets one chance to complete before it is shown. The ticket claim of
// the account commands takes this load's place: it loads the identity and, when it holds a
// ticket, asks the server once without waiting.
Result<store::LocalIdentity> identity_for_status(const Run& run) {
  return account::claim_registration_ticket(run.context.server_addr, run.context.config_path, std::nullopt, false);
}

}  // namespace

// The pending team fields are never shown, so no pending card is turned into a value first:
// that conversion cannot fail, and a stored card that does not read already fails the load.
SecretString render_status(const store::LocalIdentity& identity, bool reveal) {
  json::Writer out(json::Style::Pretty);
  out.begin_object();
  json::write_nullable_text_list(out, "allow_list", identity.allow_list);
  json::write_nullable_text(out, "ed25519_pubkey_hex", identity.ed25519_pubkey_hex);
  json::write_nullable_text(out, "email", identity.email);
  json::write_nullable_text(out, "key_id", identity.key_id);
  json::write_text_member(out, "prefix", identity.prefix);
  json::write_text_member(out, "privkey_hex", reveal ? identity.privkey_hex.view() : kRedacted);
  json::write_text_member(out, "pubkey_hex", identity.pubkey_hex);
  json::write_optional_text(out, "ticket", identity.ticket);
  out.key("token");
  if (identity.token) {
    out.string(reveal ? identity.token->view() : kRedacted);
  } else {
    out.null();
  }
  out.end_object();
  return out.take_secret();
}

Result<void> run_status(const Run& run) {
  const bool reveal = has_flag(run.words, "--reveal");
  ZUVEK_TRY(store::LocalIdentity identity, identity_for_status(run));
  const SecretString text = render_status(identity, reveal);
  return print_line(text.view());
}

}  // namespace zuvek::cli
