#include "client/reply_records.h"

#include <array>

#include <fmt/core.h>

#include "json/record.h"

namespace zuvek::client {
namespace {

using json::Field;
using json::read_member;
using json::read_size_member;
using json::Reader;

template <class T>
Result<void> read_tier(Reader& reader, T& record) {
  ZUVEK_TRY(record.tier, parse_account_tier(reader));
  return ok();
}

template <class T>
Result<void> read_limits(Reader& reader, T& record) {
  ZUVEK_TRY(record.limits, parse_tier_limits(reader));
  return ok();
}

template <class T>
Result<void> read_cc_owner(Reader& reader, T& record) {
  ZUVEK_TRY(record.cc_owner, parse_cc_owner_info(reader));
  return ok();
}

const std::array<Field<SendResponse>, 4> kSendFields = {{
    {"status", true, read_member<&SendResponse::status>},
    {"msg_id", true, read_member<&SendResponse::msg_id>},
    {"from", false, read_member<&SendResponse::from>},
    {"message_id", false, read_member<&SendResponse::message_id>},
}};

const std::array<Field<TicketResponse>, 4> kTicketFields = {{
    {"status", true, read_member<&TicketResponse::status>},
    {"ticket", true, read_member<&TicketResponse::ticket>},
    {"ready_in_secs", true, read_member<&TicketResponse::ready_in_secs>},
    {"message", true, read_member<&TicketResponse::message>},
}};

const std::array<Field<TierLimits>, 8> kLimitFields = {{
    {"max_whitelist", true, read_size_member<&TierLimits::max_whitelist>},
    {"max_msg_bytes", true, read_size_member<&TierLimits::max_msg_bytes>},
    {"msg_ttl_secs", true, read_member<&TierLimits::msg_ttl_secs>},
    {"max_queue_len", true, read_size_member<&TierLimits::max_queue_len>},
    {"poll_cooldown_ms", true, read_member<&TierLimits::poll_cooldown_ms>},
    {"send_cooldown_ms", true, read_member<&TierLimits::send_cooldown_ms>},
    {"ext_reply_cooldown_ms", true, read_member<&TierLimits::ext_reply_cooldown_ms>},
    {"account_ttl_secs", true, read_member<&TierLimits::account_ttl_secs>},
}};

const std::array<Field<AccountReadyResponse>, 6> kReadyFields = {{
    {"status", true, read_member<&AccountReadyResponse::status>},
    {"id", true, read_member<&AccountReadyResponse::id>},
    {"email", true, read_member<&AccountReadyResponse::email>},
    {"token", true, read_member<&AccountReadyResponse::token>},
    {"tier", true, read_tier<AccountReadyResponse>},
    {"limits", true, read_limits<AccountReadyResponse>},
}};

const std::array<Field<WhitelistResponse>, 3> kWhitelistFields = {{
    {"active_slots", true, read_size_member<&WhitelistResponse::active_slots>},
    {"max_slots", true, read_size_member<&WhitelistResponse::max_slots>},
    {"entries", true, read_member<&WhitelistResponse::entries>},
}};

const std::array<Field<CcOwnerInfo>, 4> kCcOwnerFields = {{
    {"mailbox_id", true, read_member<&CcOwnerInfo::mailbox_id>},
    {"email", true, read_member<&CcOwnerInfo::email>},
    {"pubkey", true, read_member<&CcOwnerInfo::pubkey>},
    {"can_accept_cc", true, read_member<&CcOwnerInfo::can_accept_cc>},
}};

const std::array<Field<PubkeyLookupResponse>, 5> kPubkeyFields = {{
    {"pubkey", true, read_member<&PubkeyLookupResponse::pubkey>},
    {"sender_email", true, read_member<&PubkeyLookupResponse::sender_email>},
    {"to", true, read_member<&PubkeyLookupResponse::to>},
    {"max_msg_bytes", true, read_size_member<&PubkeyLookupResponse::max_msg_bytes>},
    {"cc_owner", false, read_cc_owner<PubkeyLookupResponse>},
}};

template <class T, std::size_t N>
Result<T> parse_body(std::string_view body, std::string_view type_word, const std::array<Field<T>, N>& fields) {
  return json::parse_document(body, [&](Reader& reader) { return json::read_record(reader, type_word, fields); });
}

Result<AccountTier> tier_named(const Reader& reader, std::string_view name) {
  if (name == "Free" || name == "free") return AccountTier::Free;
  if (name == "Pro" || name == "pro") return AccountTier::Pro;
  return reader.error(account_tier_unknown_variant(name).message());
}

}  // namespace

Error account_tier_unknown_variant(std::string_view name) {
  return Error::msg("unknown variant `{}`, expected one of `Free`, `free`, `Pro`, `pro`", name);
}

Result<SendResponse> parse_send_response(std::string_view body) {
  return parse_body(body, "struct SendResponse", kSendFields);
}

Result<TicketResponse> parse_ticket_response(std::string_view body) {
  return parse_body(body, "struct TicketResponse", kTicketFields);
}

Result<AccountReadyResponse> parse_account_ready_response(std::string_view body) {
  return parse_body(body, "struct AccountReadyResponse", kReadyFields);
}

Result<WhitelistResponse> parse_whitelist_response(std::string_view body) {
  return parse_body(body, "struct WhitelistResponse", kWhitelistFields);
}

Result<PubkeyLookupResponse> parse_pubkey_lookup_response(std::string_view body) {
  return parse_body(body, "struct PubkeyLookupResponse", kPubkeyFields);
}

Result<std::optional<CcOwnerInfo>> parse_cc_owner_info(Reader& reader) {
  if (!reader.peek_non_blank()) return reader.peek_error("EOF while parsing a value");
  ZUVEK_TRY(bool absent, reader.read_null());
  if (absent) return std::optional<CcOwnerInfo>();
  ZUVEK_TRY(CcOwnerInfo owner, json::read_record(reader, "struct CcOwnerInfo", kCcOwnerFields));
  return std::optional<CcOwnerInfo>(std::move(owner));
}

Result<TierLimits> parse_tier_limits(Reader& reader) {
  return json::read_record(reader, "struct TierLimits", kLimitFields);
}

Result<AccountTier> parse_account_tier(Reader& reader) {
  const auto next = reader.peek_non_blank();
  if (!next) return reader.peek_error("EOF while parsing a value");
  if (*next == '"') {
    ZUVEK_TRY(std::string name, reader.read_string());
    return tier_named(reader, name);
  }
  if (*next != '{') return reader.peek_error("expected value");
  ZUVEK_CHECK(reader.enter());
  reader.bump();
  const auto after_brace = reader.peek_non_blank();
  if (after_brace && *after_brace != '"') {
    if (*after_brace == '}') return reader.peek_error("expected value");
    return reader.peek_error("key must be a string");
  }
  ZUVEK_TRY(auto key, reader.read_key(true));
  if (!key) return reader.error("expected value");
  ZUVEK_TRY(AccountTier tier, tier_named(reader, *key));
  ZUVEK_CHECK(reader.colon());
  ZUVEK_TRY(bool is_null, reader.read_null());
  if (!is_null) return reader.invalid_type_here("unit");
  const auto close = reader.peek_non_blank();
  if (!close) return reader.error("EOF while parsing an object");
  if (*close != '}') return reader.error("expected value");
  reader.bump();
  reader.leave();
  return tier;
}

}  // namespace zuvek::client
