// The address road: one plain address of the service, or any pinned address.
#include <fmt/core.h>

#include "base/text.h"
#include "client/api_request.h"
#include "messaging/cc_copy.h"
#include "messaging/peer_key.h"
#include "messaging/send_context.h"
#include "store/known_peers.h"

namespace zuvek::messaging {
namespace {

// A '+' in a query is read as a space by the server; the address rules let no other special
// character through.
std::string query_value(std::string_view address) {
  std::string out;
  for (char c : address) out += c == '+' ? std::string_view("%2B") : std::string_view(&c, 1);
  return out;
}

std::string_view identity_sender(const SendContext& c) {
  return c.identity_email ? std::string_view(*c.identity_email) : std::string_view();
}

Error refused(const SendContext& c, const client::HttpReply& reply) {
  return Error(send_failure_text(reply.status, c.identity_email, c.recipient, c.request.config_path,
                                 reply.body.view()));
}

Result<client::PubkeyLookupResponse> look_up(const SendContext& c) {
  const std::string path = fmt::format("/v1/pubkey/{}?to={}", c.mailbox_id, query_value(c.recipient));
  ZUVEK_TRY(client::HttpReply reply, client::api_request(c.request.server, "GET", path, c.credential, std::nullopt));
  if (reply.status != 200) return refused(c, reply);
  ZUVEK_TRY(client::PubkeyLookupResponse lookup, client::parse_pubkey_lookup_response(reply.body.view()));
  const std::string to = trim_and_lowercase(lookup.to);
  if (to != c.recipient) {
    return Error::msg("server pubkey response recipient mismatch: requested '{}', got '{}'", c.recipient, to);
  }
  lookup.sender_email = trim_and_lowercase(lookup.sender_email);
  if (c.identity_email && trim_and_lowercase(*c.identity_email) != lookup.sender_email) {
    return Error::msg("server pubkey response sender_email mismatch: got '{}'", lookup.sender_email);
  }
  return lookup;
}

}  // namespace

Result<SendReport> send_to_address(const SendContext& c) {
  ZUVEK_TRY(client::PubkeyLookupResponse lookup, look_up(c));
  // The key's form comes before its first-use pin, so a bad key never becomes the pin.
  const CheckedKey key = check_peer_key(lookup.pubkey);
  if (key.verdict != KeyVerdict::Usable) return peer_key_error(key, "invalid 32-byte recipient pubkey from server");
  if (auto pin = store::tofu_check_or_pin(c.request.config_path, c.recipient, lookup.pubkey); !pin) {
    return pin.error().to_error();
  }
  ZUVEK_TRY(SecretBytes seed, decode_signing_seed(c.privkey_hex));
  std::optional<CcOutcome> fixed = cc_rule_outcome(lookup.cc_owner, c.recipient, c.own_domain);
  SecretBytes cc_seed;
  if (!fixed) cc_seed = seed.clone();
  const MessageContent content = c.content(c.request.thread);
  const EnvelopeInputs inputs{lookup.sender_email, c.recipient, key.key, lookup.max_msg_bytes};
  ZUVEK_TRY(SecretString body, compose_envelope(inputs, content, std::move(seed)));
  ZUVEK_TRY(client::HttpReply reply, c.post(body));
  if (reply.status != 200) return refused(c, reply);
  CcOutcome outcome = fixed ? std::move(*fixed)
                            : send_cc_owner_copy(CcCopyInputs{c.request.server, c.credential, c.request.config_path,
                                                              *lookup.cc_owner, lookup.sender_email, c.recipient,
                                                              c.own_domain, c.mailbox_id, content},
                                                 std::move(cc_seed));
  ZUVEK_TRY(client::SendResponse sent, client::parse_send_response(reply.body.view()));
  Result<SendReport> report = report_of(sent.status, sent.msg_id, sent.from, identity_sender(c), c.request.to,
                                c.request.subject);
  insert_thread_fields(*report, c.message_id, c.request.thread);
  insert_cc_fields(*report, outcome);
  return report;
}

}  // namespace zuvek::messaging
