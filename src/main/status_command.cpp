#include "main/status_command.h"

#include "account/ticket_claim.h"
#include "json/writer.h"
#include "main/dispatch.h"
#include "main/output.h"

namespace zuvek::cli {
namespace {

void optional_string(json::Writer& out, std::string_view key, const std::optional<std::string>& value) {
  out.key(key);
  if (value) {
    out.string(*value);
  } else {
    out.null();
  }
}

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
  out.key("allow_list");
  if (identity.allow_list) {
    out.begin_array();
    for (const std::string& entry : *identity.allow_list) out.string(entry);
    out.end_array();
  } else {
    out.null();
  }
  optional_string(out, "ed25519_pubkey_hex", identity.ed25519_pubkey_hex);
  optional_string(out, "email", identity.email);
  optional_string(out, "key_id", identity.key_id);
  out.key("prefix");
  out.string(identity.prefix);
  out.key("privkey_hex");
  out.string(reveal ? identity.privkey_hex.view() : kRedacted);
  out.key("pubkey_hex");
  out.string(identity.pubkey_hex);
  if (identity.ticket) {
    out.key("ticket");
    out.string(*identity.ticket);
  }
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
