// The end-to-end mail payload and its JSON: compact (the sealed plaintext, printed lists) and
// indented (mail files). The record checks no contents; the receive rules do.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"

namespace zuvek::json {
class Reader;
class Writer;
}  // namespace zuvek::json

namespace zuvek::crypto {

// Fields in declaration order, which is also the JSON key order and the array form's order.
// The body is secret and lives in a wiped buffer, so the record moves; clone() copies it.
struct CleartextMailPayload {
  std::string from;
  std::string to;
  std::string subject;
  SecretString text;
  std::uint64_t received_at_ms = 0;  // the signing time on the wire, the server's time when stored
  std::optional<std::string> sender_ed25519_pubkey;
  std::optional<std::string> sender_signature;
  std::optional<std::string> cc_to;
  std::optional<std::string> message_id;
  std::optional<std::string> in_reply_to;
  std::optional<std::string> receipt;
  std::optional<std::string> sender_v3_signature;
  std::optional<std::string> next;
  std::optional<bool> broadcast;
  std::optional<std::string> sender_v4_signature;
  std::optional<std::uint64_t> signed_at_ms;  // stored payloads only, never on the wire

  CleartextMailPayload clone() const;
  friend bool operator==(const CleartextMailPayload&, const CleartextMailPayload&) = default;
};

// The same record read without a copy of any field: texts are views into the JSON being read
// (see json::Reader::read_string_view), valid as long as that text and the reader's keep buffer.
struct CleartextMailPayloadView {
  std::string_view from;
  std::string_view to;
  std::string_view subject;
  std::string_view text;
  std::uint64_t received_at_ms = 0;
  std::optional<std::string_view> sender_ed25519_pubkey;
  std::optional<std::string_view> sender_signature;
  std::optional<std::string_view> cc_to;
  std::optional<std::string_view> message_id;
  std::optional<std::string_view> in_reply_to;
  std::optional<std::string_view> receipt;
  std::optional<std::string_view> sender_v3_signature;
  std::optional<std::string_view> next;
  std::optional<bool> broadcast;
  std::optional<std::string_view> sender_v4_signature;
  std::optional<std::uint64_t> signed_at_ms;

  // The record owning copies of every field (the text in a wiped buffer).
  CleartextMailPayload to_payload() const;
};

// Compact JSON: no white space outside strings, absent optional fields left out.
SecretString serialize_cleartext_payload(const CleartextMailPayload& payload);

// Indented JSON: one key a line, two spaces, ": " after keys, no line feed at the end.
SecretString serialize_cleartext_payload_pretty(const CleartextMailPayload& payload);

// A list of compact payloads: "[" ... "]" separated by "," ("[]" when empty).
SecretString serialize_cleartext_payload_list(std::span<const CleartextMailPayload> payloads);

// Writes the payload as one value into a document being built (object form).
void write_cleartext_payload(json::Writer& writer, const CleartextMailPayload& payload);

// Reads a whole text (a mail file): one payload, in object or array form, then only white space.
// Errors are JSON errors with their position.
Result<CleartextMailPayload> deserialize_cleartext_payload(std::string_view text);

// deserialize_cleartext_payload for a text already checked to be valid UTF-8 (a mail file),
// with the same rules and errors; decoded strings are kept in `keep` (see json::Reader).
Result<CleartextMailPayloadView> deserialize_cleartext_payload_view(std::string_view checked_utf8, SecretString& keep);

// Reads one payload at the reader's position and leaves the reader right after it; the bytes
// that follow are the caller's to check. Decoded texts must be valid UTF-8.
Result<CleartextMailPayload> deserialize_cleartext_payload_bytes(json::Reader& reader);

}  // namespace zuvek::crypto
