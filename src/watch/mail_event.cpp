#include "watch/mail_event.h"

#include "base/utc_time.h"
#include "crypto/digest.h"
#include "json/writer.h"
#include "platform/clock.h"
#include "store/paths.h"
#include "watch/event_id.h"
#include "watch/sanitize_line.h"

namespace zuvek::watch {
namespace {

constexpr std::size_t kAddressCap = 254;
constexpr std::size_t kSubjectCap = 512;

void write_data(json::Writer& w, const MailReceivedEventData& d) {
  w.begin_object();
  w.key("msg_id"); w.u64(d.msg_id);
  w.key("from"); w.string(d.from);
  w.key("to"); w.string(d.to);
  w.key("subject"); w.string(d.subject);
  w.key("subject_truncated"); w.boolean(d.subject_truncated);
  w.key("body_excerpt"); w.string(d.body_excerpt.view());
  w.key("body_total_bytes"); w.u64(d.body_total_bytes);
  w.key("excerpt_bytes"); w.u64(d.excerpt_bytes);
  w.key("body_truncated"); w.boolean(d.body_truncated);
  w.key("rel_path"); w.string(d.rel_path);
  w.key("content_sha256"); w.string(d.content_sha256);
  w.key("received_at"); w.string(d.received_at);
  w.key("received_at_ms"); w.u64(d.received_at_ms);
  w.end_object();
}

void write_data_sorted(json::Writer& w, const MailReceivedEventData& d) {
  w.begin_object();
  w.key("body_excerpt"); w.string(d.body_excerpt.view());
  w.key("body_total_bytes"); w.u64(d.body_total_bytes);
  w.key("body_truncated"); w.boolean(d.body_truncated);
  w.key("content_sha256"); w.string(d.content_sha256);
  w.key("excerpt_bytes"); w.u64(d.excerpt_bytes);
  w.key("from"); w.string(d.from);
  w.key("msg_id"); w.u64(d.msg_id);
  w.key("received_at"); w.string(d.received_at);
  w.key("received_at_ms"); w.u64(d.received_at_ms);
  w.key("rel_path"); w.string(d.rel_path);
  w.key("subject"); w.string(d.subject);
  w.key("subject_truncated"); w.boolean(d.subject_truncated);
  w.key("to"); w.string(d.to);
  w.end_object();
}

// Three quarters of the length (at least one byte less), back to a character boundary.
std::size_t shrunk_length(std::string_view text) {
  const std::size_t quarter_less = text.size() * 3 / 4;
  return boundary_at_most(text, std::min(quarter_less, text.size() - 1));
}

}  // namespace

SecretString serialize_webhook_envelope(const WebhookEnvelope& e) {
  json::Writer w;
  w.begin_object();
  w.key("envelope_version"); w.string(e.envelope_version);
  w.key("event_id"); w.string(e.event_id);
  w.key("event_type"); w.string(e.event_type);
  w.key("data_schema_version"); w.string(e.data_schema_version);
  w.key("occurred_at"); w.string(e.occurred_at);
  w.key("attempt"); w.u64(e.attempt);
  w.key("key_id"); w.string(e.key_id);
  w.key("ed25519_pubkey"); w.string(e.ed25519_pubkey);
  w.key("data"); write_data(w, e.data);
  w.end_object();
  return w.take_secret();
}

void write_envelope_sorted(json::Writer& w, const WebhookEnvelope& e) {
  w.begin_object();
  w.key("attempt"); w.u64(e.attempt);
  w.key("data"); write_data_sorted(w, e.data);
  w.key("data_schema_version"); w.string(e.data_schema_version);
  w.key("ed25519_pubkey"); w.string(e.ed25519_pubkey);
  w.key("envelope_version"); w.string(e.envelope_version);
  w.key("event_id"); w.string(e.event_id);
  w.key("event_type"); w.string(e.event_type);
  w.key("key_id"); w.string(e.key_id);
  w.key("occurred_at"); w.string(e.occurred_at);
  w.end_object();
}

WebhookEnvelope build_envelope(const StoredMail& mail, std::string_view event_id, std::uint64_t now_ms,
                               std::string_view key_id, std::string_view pubkey_hex) {
  WebhookEnvelope e;
  MailReceivedEventData& d = e.data;
  d.msg_id = mail.msg_id;
  d.from = sanitize_line(mail.payload.from, kAddressCap).text;
  d.to = sanitize_line(mail.payload.to, kAddressCap).text;
  SanitizedLine subject = sanitize_line(mail.payload.subject, kSubjectCap);
  d.subject = std::move(subject.text);
  d.subject_truncated = subject.truncated;
  BodyExcerpt excerpt = body_excerpt(mail.payload.text.view());
  d.body_excerpt = std::move(excerpt.text);
  d.body_truncated = excerpt.truncated;
  d.body_total_bytes = mail.payload.text.size();
  d.excerpt_bytes = d.body_excerpt.size();
  d.rel_path = std::string(mail.file_name);
  d.content_sha256 = std::string(mail.content_sha256);
  d.received_at = utc_timestamp_text(mail.payload.received_at_ms);
  d.received_at_ms = mail.payload.received_at_ms;
  e.event_id = std::string(event_id);
  e.occurred_at = utc_timestamp_text(now_ms);
  e.key_id = std::string(key_id);
  e.ed25519_pubkey = std::string(pubkey_hex);

  while (serialize_webhook_envelope(e).size() > kEnvelopeBound) {
    if (!d.body_excerpt.empty()) {
      d.body_excerpt.resize(shrunk_length(d.body_excerpt.view()));
      d.body_truncated = true;
      d.excerpt_bytes = d.body_excerpt.size();
    } else if (!d.subject.empty()) {
      d.subject.resize(shrunk_length(d.subject));
      d.subject_truncated = true;
    } else {
      break;
    }
  }
  return e;
}

Result<MailEvent> build_mail_event(const StoredMail& mail, std::string_view inbox_dir, const EventSigner& signer) {
  const std::uint64_t now = platform::system_time_ms();
  ZUVEK_TRY(std::string id, new_event_id(now));
  MailEvent event{build_envelope(mail, id, now, signer.key_id, signer.pubkey_hex),
                  store::resolve_joined_path(inbox_dir, mail.file_name)};
  return event;
}

std::string sign_envelope(const EventSigner& signer, std::string_view bytes) {
  return crypto::sign_ed25519(signer.seed, crypto::as_bytes(bytes));
}

}  // namespace zuvek::watch
