#include "watch/mail_event.h"

#include <algorithm>
#include <array>
#include <span>
#include <variant>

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

// Each object's members are listed once, in field order; the sorted form is derived from it.
using FieldValue = std::variant<std::string_view, std::uint64_t, bool, const MailReceivedEventData*>;
struct Field {
  std::string_view key;
  FieldValue value;
};
enum class Order { Fields, Sorted };

std::array<Field, 13> data_fields(const MailReceivedEventData& d) {
  return {{{"msg_id", d.msg_id},
           {"from", d.from},
           {"to", d.to},
           {"subject", d.subject},
           {"subject_truncated", d.subject_truncated},
           {"body_excerpt", d.body_excerpt.view()},
           {"body_total_bytes", d.body_total_bytes},
           {"excerpt_bytes", d.excerpt_bytes},
           {"body_truncated", d.body_truncated},
           {"rel_path", d.rel_path},
           {"content_sha256", d.content_sha256},
           {"received_at", d.received_at},
           {"received_at_ms", d.received_at_ms}}};
}

std::array<Field, 9> envelope_fields(const WebhookEnvelope& e) {
  return {{{"envelope_version", e.envelope_version},
           {"event_id", e.event_id},
           {"event_type", e.event_type},
           {"data_schema_version", e.data_schema_version},
           {"occurred_at", e.occurred_at},
           {"attempt", std::uint64_t{e.attempt}},
           {"key_id", e.key_id},
           {"ed25519_pubkey", e.ed25519_pubkey},
           {"data", &e.data}}};
}

void write_object(json::Writer& w, std::span<Field> fields, Order order) {
  if (order == Order::Sorted) {
    std::ranges::sort(fields, {}, &Field::key);
  }
  w.begin_object();
  for (const Field& field : fields) {
    w.key(field.key);
    if (const auto* text = std::get_if<std::string_view>(&field.value)) {
      w.string(*text);
    } else if (const auto* n = std::get_if<std::uint64_t>(&field.value)) {
      w.u64(*n);
    } else if (const auto* b = std::get_if<bool>(&field.value)) {
      w.boolean(*b);
    } else {
      auto nested = data_fields(*std::get<const MailReceivedEventData*>(field.value));
      write_object(w, nested, order);
    }
  }
  w.end_object();
}

void write_envelope(json::Writer& w, const WebhookEnvelope& e, Order order) {
  auto fields = envelope_fields(e);
  write_object(w, fields, order);
}

// Three quarters of the length (at least one byte less), back to a character boundary.
std::size_t shrunk_length(std::string_view text) {
  const std::size_t quarter_less = text.size() * 3 / 4;
  return boundary_at_most(text, std::min(quarter_less, text.size() - 1));
}

}  // namespace

SecretString serialize_webhook_envelope(const WebhookEnvelope& e) {
  json::Writer w;
  write_envelope(w, e, Order::Fields);
  return w.take_secret();
}

void write_envelope_sorted(json::Writer& w, const WebhookEnvelope& e) { write_envelope(w, e, Order::Sorted); }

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
