// The server's reply records and their readers. A reader takes the body of the reply whose
// status its caller expects, and gives the record or the JSON reader's error (with its
// position); records are accepted as an object (fields by key) or an array (fields in order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secret.h"
#include "json/reader.h"

namespace zuvek::client {

// Reply of POST /v1/send/{}.
struct SendResponse {
  std::string status;
  std::uint64_t msg_id = 0;
  std::string from;                       // default: empty
  std::optional<std::string> message_id;  // default: absent
};

// Reply 202 of POST /v1/register and GET /v1/register/{}: the registration is pending.
struct TicketResponse {
  std::string status;
  std::string ticket;
  std::uint64_t ready_in_secs = 0;
  std::string message;
};

enum class AccountTier { Free, Pro };

struct TierLimits {
  std::uint64_t max_whitelist = 0;  // size
  std::uint64_t max_msg_bytes = 0;  // size
  std::uint64_t msg_ttl_secs = 0;
  std::uint64_t max_queue_len = 0;  // size
  std::uint64_t poll_cooldown_ms = 0;
  std::uint64_t send_cooldown_ms = 0;
  std::uint64_t ext_reply_cooldown_ms = 0;
  std::uint64_t account_ttl_secs = 0;
};

// Reply 201 of POST /v1/register and GET /v1/register/{}: the mailbox exists.
struct AccountReadyResponse {
  std::string status;
  std::uint64_t id = 0;
  std::string email;
  SecretString token;
  AccountTier tier = AccountTier::Free;
  TierLimits limits;
};

// Reply of GET, PUT and DELETE /v1/whitelist/{}.
struct WhitelistResponse {
  std::uint64_t active_slots = 0;  // size
  std::uint64_t max_slots = 0;     // size
  std::vector<std::string> entries;
};

// The mailbox that receives copies of an account's mail.
struct CcOwnerInfo {
  std::uint64_t mailbox_id = 0;
  std::string email;
  std::string pubkey;
  bool can_accept_cc = false;
};

// Reply of GET /v1/pubkey/{}?to={}.
struct PubkeyLookupResponse {
  std::string pubkey;
  std::string sender_email;
  std::string to;
  std::uint64_t max_msg_bytes = 0;  // size
  std::optional<CcOwnerInfo> cc_owner;
};

Result<SendResponse> parse_send_response(std::string_view body);
Result<TicketResponse> parse_ticket_response(std::string_view body);
Result<AccountReadyResponse> parse_account_ready_response(std::string_view body);
Result<WhitelistResponse> parse_whitelist_response(std::string_view body);
Result<PubkeyLookupResponse> parse_pubkey_lookup_response(std::string_view body);

// Value readers at the reader's position. null gives an absent cc owner.
Result<std::optional<CcOwnerInfo>> parse_cc_owner_info(json::Reader& reader);
Result<TierLimits> parse_tier_limits(json::Reader& reader);
// "Free"/"free", "Pro"/"pro", or an object with one such key whose value is null.
Result<AccountTier> parse_account_tier(json::Reader& reader);

// "unknown variant `{name}`, expected one of `Free`, `free`, `Pro`, `pro`".
Error account_tier_unknown_variant(std::string_view name);

}  // namespace zuvek::client
