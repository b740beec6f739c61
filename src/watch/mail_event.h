// The mail-received event of one stored message: its signed envelope, whose compact JSON is
// what every consumer (the webhook, the hook, the forever run's output) receives, and the
// sorted form kept in dead letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secret.h"
#include "crypto/ed25519.h"
#include "crypto/payload.h"

namespace zuvek::json {
class Writer;
}  // namespace zuvek::json

namespace zuvek::watch {

struct MailReceivedEventData {
  std::uint64_t msg_id = 0;
  std::string from;
  std::string to;
  std::string subject;
  bool subject_truncated = false;
  SecretString body_excerpt;
  std::uint64_t body_total_bytes = 0;
  std::uint64_t excerpt_bytes = 0;
  bool body_truncated = false;
  std::string rel_path;
  std::string content_sha256;
  std::string received_at;
  std::uint64_t received_at_ms = 0;
};

struct WebhookEnvelope {
  std::string envelope_version = "1.0";
  std::string event_id;
  std::string event_type = "mail.received";
  std::string data_schema_version = "mail.received.v1";
  std::string occurred_at;
  std::uint32_t attempt = 1;
  std::string key_id;
  std::string ed25519_pubkey;
  MailReceivedEventData data;
};

// The compact JSON in field order (data nested in its own order). It holds a body excerpt,
// so it lives in a wiped buffer.
SecretString serialize_webhook_envelope(const WebhookEnvelope& envelope);

// The envelope as one JSON object with every key sorted, data's too (dead letters).
void write_envelope_sorted(json::Writer& writer, const WebhookEnvelope& envelope);

// What the event step takes of one stored message.
struct StoredMail {
  std::string_view file_name;
  std::string_view content_sha256;
  std::uint64_t msg_id = 0;
  const crypto::CleartextMailPayload& payload;
};

// The mailbox identity that events name and are signed with.
struct EventSigner {
  crypto::Seed seed;
  std::string_view key_id;
  std::string_view pubkey_hex;
};

inline constexpr std::size_t kEnvelopeBound = 4096;

// The envelope for a message: one-line from/to/subject, the body excerpt, the given event id
// and time, then shrunk (excerpt first, then subject) until its JSON has at most 4096 bytes.
WebhookEnvelope build_envelope(const StoredMail& mail, std::string_view event_id, std::uint64_t now_ms,
                               std::string_view key_id, std::string_view pubkey_hex);

// A built event with what the hook needs beyond the envelope.
struct MailEvent {
  WebhookEnvelope envelope;
  std::string file_path;  // the stored mail file, absolute
};

// The event of one stored message at the current time with a fresh id; fails only when the
// secure random source does.
Result<MailEvent> build_mail_event(const StoredMail& mail, std::string_view inbox_dir, const EventSigner& signer);

// "ed25519=" and 128 hex digits over exactly these bytes.
std::string sign_envelope(const EventSigner& signer, std::string_view bytes);

}  // namespace zuvek::watch
