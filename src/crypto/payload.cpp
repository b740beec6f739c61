/*
 * Turns mail payloads into JSON and back. Writing goes through write_cleartext_payload, whether
 * for a single compact or indented payload, a list, or a document someone else is building.
 * Reading is driven by a table of fields, instantiated once for the owning record and once for the
 * view that borrows its texts. The member order is repeated in the table, the writer and both
 * copying functions, so a new member has to be added to each of them.
 */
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

// One table for the owning record and its view, which have the same members.
template <class P>
constexpr std::array<json::Field<P>, 16> fields_of() {
  // The flag is true for exactly the five members that are not std::optional. Rows follow the
  // declaration order, which the array form relies on, and the array size has to grow with them.
  return {{
      {"from", true, read_member<&P::from>},
      {"to", true, read_member<&P::to>},
      {"subject", true, read_member<&P::subject>},
      {"text", true, read_member<&P::text>},
      {"received_at_ms", true, read_member<&P::received_at_ms>},
      {"sender_ed25519_pubkey", false, read_member<&P::sender_ed25519_pubkey>},
      {"sender_signature", false, read_member<&P::sender_signature>},
      {"cc_to", false, read_member<&P::cc_to>},
      {"message_id", false, read_member<&P::message_id>},
      {"in_reply_to", false, read_member<&P::in_reply_to>},
      {"receipt", false, read_member<&P::receipt>},
      {"sender_v3_signature", false, read_member<&P::sender_v3_signature>},
      {"next", false, read_member<&P::next>},
      {"broadcast", false, read_member<&P::broadcast>},
      {"sender_v4_signature", false, read_member<&P::sender_v4_signature>},
      {"signed_at_ms", false, read_member<&P::signed_at_ms>},
  }};
}

constexpr auto kFields = fields_of<Payload>();
constexpr auto kViewFields = fields_of<CleartextMailPayloadView>();

// Keeps an absent field apart from an empty one: nullopt stays nullopt, while a present empty view
// becomes a present empty string.
std::optional<std::string> owned(const std::optional<std::string_view>& text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// The output contains the secret body, so it leaves the writer as a SecretString and not as a
// plain string.
SecretString serialize(const Payload& payload, json::Style style) {
  json::Writer writer(style);
  write_cleartext_payload(writer, payload);
  return writer.take_secret();
}

}  // namespace

CleartextMailPayload CleartextMailPayload::clone() const {
  // The initialisers are matched by position. Many neighbours share the type optional string, so
  // two swapped names would still compile and silently exchange their values. Only text needs an
  // explicit clone(); the other members copy themselves.
  return CleartextMailPayload{from,        to,           subject,  text.clone(),        received_at_ms,
                              sender_ed25519_pubkey, sender_signature, cc_to, message_id, in_reply_to,
                              receipt,     sender_v3_signature, next, broadcast, sender_v4_signature,
                              signed_at_ms};
}

CleartextMailPayload CleartextMailPayloadView::to_payload() const {
  // Matched by position as in clone(). Each text is copied, so the result no longer depends on the
  // JSON text or the keep buffer that the view points into.
  return CleartextMailPayload{std::string(from),         std::string(to),   std::string(subject),
                              SecretString(text),        received_at_ms,    owned(sender_ed25519_pubkey),
                              owned(sender_signature),   owned(cc_to),      owned(message_id),
                              owned(in_reply_to),        owned(receipt),    owned(sender_v3_signature),
                              owned(next),               broadcast,         owned(sender_v4_signature),
                              signed_at_ms};
}

// The order of these calls is the key order of the output. The five plain members are written
// unconditionally, even when empty or zero.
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
  // An optional flag has three states, so absent and false remain different.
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
  // All payloads go through one writer, which therefore sees them as elements of the same array;
  // an empty span writes just the two brackets.
  for (const Payload& payload : payloads) write_cleartext_payload(writer, payload);
  writer.end_array();
  return writer.take_secret();
}

Result<Payload> deserialize_cleartext_payload(std::string_view text) {
  // The lambda reads the record itself, and parse_document takes care of the text around it.
  return json::parse_document(text, [](json::Reader& reader) { return deserialize_cleartext_payload_bytes(reader); });
}

Result<CleartextMailPayloadView> deserialize_cleartext_payload_view(std::string_view checked_utf8, SecretString& keep) {
  // Checked passes on the caller's promise that the text is valid UTF-8; this function does not
  // test it. The reader is local, but the views it yields refer to the text or to keep, so they
  // outlast it.
  json::Reader reader(checked_utf8, json::Utf8::Checked, keep);
  auto payload = json::read_record(reader, kTypeWord, kViewFields);
  if (!payload) return payload;
  // A record that was read well still fails if something other than white space follows it. The
  // error is moved out because finish() has a different result type from this function.
  if (auto end = reader.finish(); !end) return std::move(end).error();
  return payload;
}

Result<Payload> deserialize_cleartext_payload_bytes(json::Reader& reader) {
  // There is no finish() here, unlike in the view version, so a caller can go on reading from the
  // same reader.
  return json::read_record(reader, kTypeWord, kFields);
}

}  // namespace zuvek::crypto
