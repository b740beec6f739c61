// The copy of a send for the account's cc owner: whether one is due, the sealed "is_cc" post,
// and the outcome the send report shows in "cc_status", "cc_owner", "cc_msg_id", "cc_reason".
// The copy never fails the send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "client/reply_records.h"
#include "json/value.h"
#include "messaging/envelope.h"
#include "platform/socket_address.h"

namespace zuvek::messaging {

struct CcOutcome {
  std::optional<std::uint64_t> msg_id;  // with "queued" only
  std::optional<std::string> owner;
  std::optional<std::string> reason;
  std::string status;  // queued, skipped, failed, unknown, not_applicable
};

CcOutcome cc_outcome_external();
CcOutcome cc_outcome_team_broadcast();
CcOutcome cc_outcome_skipped(std::optional<std::string> owner, std::string reason);
CcOutcome cc_outcome_bad_privkey(std::string owner);
CcOutcome cc_outcome_no_owner(std::optional<CcOutcome> outcome);

// Adds the outcome's keys to an object; anything else is left alone.
void insert_cc_fields(json::Value& result, const CcOutcome& outcome);

// The rules that need no key: no owner, an owner address that is no mailbox of own_domain's
// service, the recipient is the owner, the owner takes no copies. None means a copy is due.
std::optional<CcOutcome> cc_rule_outcome(const std::optional<client::CcOwnerInfo>& owner, std::string_view recipient,
                                         std::string_view own_domain);

struct CcCopyInputs {
  const platform::SocketAddress& server;
  std::string_view credential;
  std::string_view config_path;
  const client::CcOwnerInfo& owner;
  std::string_view sender;
  std::string_view recipient;
  std::string_view own_domain;  // the sender's mail domain, as send tells internal mail
  std::uint64_t own_mailbox_id;
  const MessageContent& content;
};

// Pins the owner's key (checked first), signs a copy with cc_to = recipient, seals it for the
// owner and posts it with "is_cc". The seed is wiped whatever happens.
CcOutcome send_cc_owner_copy(const CcCopyInputs& inputs, SecretBytes seed);

}  // namespace zuvek::messaging
