#include "messaging/cc_copy.h"

#include <fmt/core.h>

#include "base/address.h"
#include "base/text.h"
#include "client/api_request.h"
#include "client/error_text.h"
#include "crypto/sealed_message.h"
#include "messaging/peer_key.h"
#include "messaging/recipient.h"
#include "store/known_peers.h"

namespace zuvek::messaging {
namespace {

CcOutcome with_owner(std::string owner, std::string reason, std::string status) {
  return CcOutcome{std::nullopt, std::move(owner), std::move(reason), std::move(status)};
}

CcOutcome classify_reply(const Result<client::HttpReply>& reply, const std::string& owner) {
  if (!reply) return with_owner(owner, "transport_uncertain: " + reply.error().message(), "unknown");
  if (reply->status == 0) {
    return with_owner(owner, "transport_uncertain: connection closed without HTTP status", "unknown");
  }
  const std::string_view body = reply->body.view();
  if (reply->status == 200) {
    auto parsed = client::parse_send_response(body);
    if (parsed && parsed->msg_id != 0) return CcOutcome{parsed->msg_id, owner, std::nullopt, "queued"};
    return with_owner(owner, "unparseable_200_receipt: " + client::error_text_from_body(body), "unknown");
  }
  return with_owner(owner, fmt::format("http_{}: {}", reply->status, client::error_text_from_body(body)), "failed");
}

}  // namespace

CcOutcome cc_outcome_external() { return CcOutcome{std::nullopt, std::nullopt, "external_smtp_send", "not_applicable"}; }

CcOutcome cc_outcome_team_broadcast() {
  return CcOutcome{std::nullopt, std::nullopt, "team_broadcast_no_extra_cc", "not_applicable"};
}

CcOutcome cc_outcome_skipped(std::optional<std::string> owner, std::string reason) {
  return CcOutcome{std::nullopt, std::move(owner), std::move(reason), "skipped"};
}

CcOutcome cc_outcome_bad_privkey(std::string owner) { return with_owner(std::move(owner), "invalid_local_privkey", "failed"); }

CcOutcome cc_outcome_no_owner(std::optional<CcOutcome> outcome) {
  if (outcome) return std::move(*outcome);
  return cc_outcome_skipped(std::nullopt, "no_eligible_cc_owner_returned");
}

void insert_cc_fields(json::Value& result, const CcOutcome& outcome) {
  if (!result.is_object()) return;
  json::Object& object = result.as_object();
  object["cc_status"] = json::Value(outcome.status);
  if (outcome.owner) object["cc_owner"] = json::Value(*outcome.owner);
  if (outcome.msg_id) object["cc_msg_id"] = json::Value(*outcome.msg_id);
  if (outcome.reason) object["cc_reason"] = json::Value(*outcome.reason);
}

std::optional<CcOutcome> cc_rule_outcome(const std::optional<client::CcOwnerInfo>& owner, std::string_view recipient,
                                         std::string_view own_domain) {
  if (!owner) return cc_outcome_no_owner(std::nullopt);
  std::string address = trim_and_lowercase(owner->email);
  // The owner becomes a pin name and the copy's "to": a text of the server's that is no mailbox
  // of this service (another sender's signing-key slot, an outside address, control bytes)
  // must never get that far, nor be printed.
  if (!is_valid_email(address) || !is_mail_host_of_domain(own_domain, *domain_part_of(address))) {
    return CcOutcome{std::nullopt, std::nullopt, "invalid_cc_owner_email", "failed"};
  }
  if (address == ascii_lowercase(recipient)) return cc_outcome_skipped(std::move(address), "recipient_is_cc_owner");
  if (!owner->can_accept_cc) return cc_outcome_skipped(std::move(address), "owner_cannot_accept_cc");
  return std::nullopt;
}

CcOutcome send_cc_owner_copy(const CcCopyInputs& in, SecretBytes seed) {
  if (auto fixed = cc_rule_outcome(in.owner, in.recipient, in.own_domain)) {
    seed.wipe();
    return std::move(*fixed);
  }
  const std::string owner = trim_and_lowercase(in.owner.email);
  // The key's form is checked before its first-use pin, so a bad key never becomes the pin.
  const CheckedKey key = check_peer_key(in.owner.pubkey);
  if (key.verdict == KeyVerdict::LowOrder) {
    seed.wipe();
    return with_owner(owner, "seal_error: encryption failed", "failed");
  }
  if (key.verdict != KeyVerdict::Usable) {
    seed.wipe();
    return with_owner(owner, "invalid_cc_owner_pubkey", "failed");
  }
  if (auto pinned = store::tofu_check_or_pin(in.config_path, owner, in.owner.pubkey); !pinned) {
    seed.wipe();
    return with_owner(owner, "tofu_or_key_error: " + pinned.error().message, "failed");
  }
  SecretString plaintext = signed_plaintext(in.sender, owner, in.recipient, in.content, seed);
  auto sealed = crypto::seal_payload(key.key, plaintext, in.sender);
  if (!sealed) return with_owner(owner, "seal_error: " + sealed.error().message(), "failed");
  SecretString body = sealed_body(*sealed, owner, true);
  auto reply = client::api_request(in.server, "POST", fmt::format("/v1/send/{}", in.own_mailbox_id), in.credential,
                                   body.view());
  body.wipe();
  return classify_reply(reply, owner);
}

}  // namespace zuvek::messaging
