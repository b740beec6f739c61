/*
 * Builds the answer to a stored message and hands it to send_message. reply_message resolves the
 * target, runs the receipt checks if a receipt is asked for, and fills a SendRequest from the
 * target's sender and subject. A plain reply skips those checks, so it also works for a target
 * without a usable message id.
 */
#include "messaging/reply.h"

#include <variant>

#include <fmt/core.h>

#include "base/address.h"
#include "base/text.h"
#include "crypto/receive_rules.h"
#include "messaging/reply_target.h"
#include "messaging/send_message.h"
#include "store/identity.h"
#include "store/known_peers.h"

namespace zuvek::messaging {
namespace {

constexpr std::string_view kReceiptPrefix = "cannot attach --seen/--accept receipt: ";

Result<void> check_receipt_target(const ReplyRequest& request, const crypto::CleartextMailPayload& target) {
  ZUVEK_TRY(store::LocalIdentity identity, store::load_identity(request.config_path));
  ZUVEK_TRY(std::string own, local_mailbox_address(identity.email));
  auto checked = crypto::check_recipient_to(target.to, own);
  if (auto* failure = std::get_if<crypto::RecipientFailure>(&checked)) {
    return Error::msg(
        "cannot send --seen/--accept receipt: target message recipient '{}' does not match current mailbox '{}' ({})",
        target.to, own, failure->message);
  }
  // The recipient test above can pass for a copy too, so the cc mark needs its own test.
  if (target.cc_to) {
    return Error("cannot send --seen/--accept receipt for a CC copy (only the direct recipient can acknowledge)");
  }
  // Refusing a receipt for a receipt keeps two mailboxes from acknowledging each other in a chain.
  if (target.receipt) {
    return Error(
        "cannot attach --seen/--accept to a message that already carries a receipt (send a normal reply with --body "
        "instead)");
  }
  // check_thread_fields refuses a receipt without a valid in_reply_to, so a missing or malformed
  // id is caught here with an error about the target.
  if (!target.message_id) {
    return Error::msg(
        "{}target message has no logical message_id (sent by legacy client or external SMTP); send a normal reply "
        "with --body instead",
        kReceiptPrefix);
  }
  if (!is_valid_message_id(*target.message_id)) {
    return Error::msg("{}target message has invalid message_id format", kReceiptPrefix);
  }
  // A message without a signing time is verified with the time it was received.
  if (auto verified = crypto::verify_payload(target, target.signed_at_ms.value_or(target.received_at_ms));
      !verified) {
    return Error::msg("{}target message failed integrity verification ({})", kReceiptPrefix,
                      verified.error().message());
  }
  // A missing key is passed on as none, which leaves the decision to the pin check.
  std::optional<std::string_view> key;
  if (target.sender_ed25519_pubkey) key = *target.sender_ed25519_pubkey;
  if (auto pinned = store::check_pinned_sender(request.config_path, target.from, key); !pinned) {
    return Error::msg("{}{}", kReceiptPrefix, pinned.error().message);
  }
  return ok();
}

}  // namespace

std::string reply_subject(std::string_view subject) {
  // substr shortens itself for a subject under three bytes: "Hi" becomes "Re: Hi", while "RE: Hi"
  // stays as it is.
  if (ascii_lowercase(subject.substr(0, 3)) == "re:") return std::string(subject);
  return fmt::format("Re: {}", subject);
}

Result<SendReport> reply_message(const ReplyRequest& request) {
  // Tested before the inbox is read, so this clash is reported even when the selector matches
  // nothing.
  if (request.receipt && request.next) {
    return Error("cannot combine --next with --seen/--accept (receipts do not take --next)");
  }
  ZUVEK_TRY(store::InboxMailEntry target, resolve_target_message(request.inbox, request.selector));
  const crypto::CleartextMailPayload& payload = target.payload;
  if (request.receipt) ZUVEK_CHECK(check_receipt_target(request, payload));
  SendRequest send;
  // A malformed id is dropped, because check_thread_fields would refuse the whole send over it.
  if (payload.message_id && is_valid_message_id(*payload.message_id)) send.thread.in_reply_to = payload.message_id;
  send.thread.receipt = request.receipt;
  send.thread.next = request.next;
  send.require_next = request.require_next;
  send.server = request.server;
  send.config_path = request.config_path;
  send.to = payload.from;
  // A given subject wins even when it is empty.
  send.subject = request.subject ? *request.subject : reply_subject(payload.subject);
  send.text = request.text;
  return send_message(send);
}

}  // namespace zuvek::messaging
