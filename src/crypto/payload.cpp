#include "crypto/payload.h"

#include <array>

#include "json/reader.h"
#include "json/record.h"
#include "json/members.h"
#include "json/writer.h"

namespace zuvek::crypto {
namespace {

using Payload = CleartextMailPayload;
using json::read_member;

constexpr std::string_view kTypeWord = "struct CleartextMailPayload";

const std::array<json::Field<Payload>, 16> kFields = {{
    {"from", true, read_member<&Payload::from>},
    {"to", true, read_member<&Payload::to>},
    {"subject", true, read_member<&Payload::subject>},
    {"text", true, read_member<&Payload::text>},
    {"received_at_ms", true, read_member<&Payload::received_at_ms>},
    {"sender_ed25519_pubkey", false, read_member<&Payload::sender_ed25519_pubkey>},
    {"sender_signature", false, read_member<&Payload::sender_signature>},
    {"cc_to", false, read_member<&Payload::cc_to>},
    {"message_id", false, read_member<&Payload::message_id>},
    {"in_reply_to", false, read_member<&Payload::in_reply_to>},
    {"receipt", false, read_member<&Payload::receipt>},
    {"sender_v3_signature", false, read_member<&Payload::sender_v3_signature>},
    {"next", false, read_member<&Payload::next>},
    {"broadcast", false, read_member<&Payload::broadcast>},
    {"sender_v4_signature", false, read_member<&Payload::sender_v4_signature>},
    {"signed_at_ms", false, read_member<&Payload::signed_at_ms>},
}};

SecretString serialize(const Payload& payload, json::Style style) {
  json::Writer writer(style);
  write_cleartext_payload(writer, payload);
  return writer.take_secret();
}

}  // namespace

CleartextMailPayload CleartextMailPayload::clone() const {
  return CleartextMailPayload{from,        to,           subject,  text.clone(),        received_at_ms,
                              sender_ed25519_pubkey, sender_signature, cc_to, message_id, in_reply_to,
                              receipt,     sender_v3_signature, next, broadcast, sender_v4_signature,
                              signed_at_ms};
}

void write_cleartext_payload(json::Writer& w, const Payload& p) {
  w.begin_object();
  json::write_text_member(w, "from", p.from);
  json::write_text_member(w, "to", p.to);
  json::write_text_member(w, "subject", p.subject);
  json::write_text_member(w, "text", p.text.view());
  json::write_u64_member(w, "received_at_ms", p.received_at_ms);
  json::write_optional_text(w, "sender_ed25519_pubkey", p.sender_ed25519_pubkey);
  json::write_optional_text(w, "sender_signature", p.sender_signature);
  json::write_optional_text(w, "cc_to", p.cc_to);
  json::write_optional_text(w, "message_id", p.message_id);
  json::write_optional_text(w, "in_reply_to", p.in_reply_to);
  json::write_optional_text(w, "receipt", p.receipt);
  json::write_optional_text(w, "sender_v3_signature", p.sender_v3_signature);
  json::write_optional_text(w, "next", p.next);
  json::write_optional_flag(w, "broadcast", p.broadcast);
  json::write_optional_text(w, "sender_v4_signature", p.sender_v4_signature);
  json::write_optional_u64(w, "signed_at_ms", p.signed_at_ms);
  w.end_object();
}

SecretString serialize_cleartext_payload(const Payload& payload) { return serialize(payload, json::Style::Compact); }

SecretString serialize_cleartext_payload_pretty(const Payload& payload) {
  return serialize(payload, json::Style::Pretty);
}

SecretString serialize_cleartext_payload_list(std::span<const Payload> payloads) {
  json::Writer writer(json::Style::Compact);
  writer.begin_array();
  for (const Payload& payload : payloads) write_cleartext_payload(writer, payload);
  writer.end_array();
  return writer.take_secret();
}

Result<Payload> deserialize_cleartext_payload(std::string_view text) {
  return json::parse_document(text, [](json::Reader& reader) { return deserialize_cleartext_payload_bytes(reader); });
}

Result<Payload> deserialize_cleartext_payload_bytes(json::Reader& reader) {
  return json::read_record(reader, kTypeWord, kFields);
}

}  // namespace zuvek::crypto
