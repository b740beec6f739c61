/*
 * Checks how a stored mail becomes a webhook envelope, how that envelope is cut to 4096 bytes, and
 * how it is written in field order or with sorted keys. The helpers fix the ids, keys and times,
 * so whole JSON texts and exact sizes can be compared. The size tests first measure an almost
 * empty envelope and derive their padding from it, which keeps them valid when fixed fields change
 * length. The last tests cover the dead letter line and tie the sorted writer to the compact one.
 */
#include "watch/mail_event.h"

#include <gtest/gtest.h>

#include "crypto/digest.h"
#include "json/reader.h"
#include "json/writer.h"
#include "watch/dead_letter.h"

namespace zuvek::watch {
namespace {

constexpr std::string_view kKeyId = "0123456789abcdef";
// The key and the hash below repeat different letters, so swapping the two fields would show in
// the compared text.
const std::string kPubkey(64, 'a');
const std::string kSha(64, 'c');

crypto::CleartextMailPayload payload(std::string subject, std::string body) {
  crypto::CleartextMailPayload p;
  p.from = "a-t1@mail.zuvek.example";
  p.to = "b-t2@mail.zuvek.example";
  p.subject = std::move(subject);
  p.text = SecretString(body);
  // This time reappears as 2025-12-21T05:06:07.089 in received_at and in the file name that
  // envelope_of uses.
  p.received_at_ms = 1766293567089;
  return p;
}

WebhookEnvelope envelope_of(const crypto::CleartextMailPayload& p) {
  const StoredMail mail{"mail-1766293567089-id7.json", kSha, 7, p};
  // The 0 is the event time in milliseconds; it yields the 1970 occurred_at and so keeps that
  // field distinct from received_at.
  return build_envelope(mail, "01234567-89ab-7fff-bfff-ffffffffffff", 0, kKeyId, kPubkey);
}

TEST(MailEvent, CompactJsonInFieldOrder) {
  const auto p = payload("Hi \"there\"\t\\", "line1\r\nline2");
  // The body has 12 bytes, but its carriage return is dropped, so excerpt_bytes is 11 while
  // body_truncated stays false. In the subject the tab becomes a space, and the quotes and the
  // backslash are escaped.
  EXPECT_EQ(serialize_webhook_envelope(envelope_of(p)).view(),
            "{\"envelope_version\":\"1.0\",\"event_id\":\"01234567-89ab-7fff-bfff-ffffffffffff\","
            "\"event_type\":\"mail.received\",\"data_schema_version\":\"mail.received.v1\","
            "\"occurred_at\":\"1970-01-01T00:00:00.000+00:00\",\"attempt\":1,\"key_id\":\"0123456789abcdef\","
            "\"ed25519_pubkey\":\"" + kPubkey + "\",\"data\":{\"msg_id\":7,\"from\":\"a-t1@mail.zuvek.example\","
            "\"to\":\"b-t2@mail.zuvek.example\",\"subject\":\"Hi \\\"there\\\" \\\\\",\"subject_truncated\":false,"
            "\"body_excerpt\":\"line1\\nline2\",\"body_total_bytes\":12,\"excerpt_bytes\":11,\"body_truncated\":false,"
            "\"rel_path\":\"mail-1766293567089-id7.json\",\"content_sha256\":\"" + kSha + "\","
            "\"received_at\":\"2025-12-21T05:06:07.089+00:00\",\"received_at_ms\":1766293567089}}");
}

// The file name goes into rel_path unshortened, so its length adjusts the envelope's size byte by
// byte.
WebhookEnvelope envelope_named(std::string_view file_name, const crypto::CleartextMailPayload& p) {
  const StoredMail mail{file_name, kSha, 7, p};
  return build_envelope(mail, "01234567-89ab-7fff-bfff-ffffffffffff", 0, kKeyId, kPubkey);
}

// The bound is inclusive: a file name fills the envelope to exactly 4096 bytes, then one more.
TEST(MailEvent, SizeBoundShrinksTheExcerptThenTheSubjectAndKeeps4096) {
  const auto empty = payload("", "");
  // Measured with an empty name, subject and body, where both byte counts are the single digit 0.
  const std::size_t fixed = serialize_webhook_envelope(envelope_named("", empty)).size();
  // A 512-byte excerpt adds 512 bytes and two digits to each of excerpt_bytes and body_total_bytes.
  const std::size_t filler = 4096 - fixed - 512 - 4;
  const auto full = payload("", std::string(512, 'b'));
  // The sum is fixed + filler + 512 + 4 = 4096, so nothing may be cut.
  const auto exact = envelope_named(std::string(filler, 'n'), full);
  EXPECT_EQ(serialize_webhook_envelope(exact).size(), 4096u);
  EXPECT_EQ(exact.data.excerpt_bytes, 512u);
  EXPECT_FALSE(exact.data.body_truncated);

  // One more byte of file name makes 4097 and forces the first shrinking step.
  const auto over = envelope_named(std::string(filler + 1, 'n'), full);
  EXPECT_LE(serialize_webhook_envelope(over).size(), 4096u);
  EXPECT_EQ(over.data.excerpt_bytes, 384u);  // one step: three quarters of 512
  EXPECT_EQ(over.data.body_excerpt.size(), 384u);
  EXPECT_TRUE(over.data.body_truncated);

  // Once the excerpt is gone the subject shrinks, by three quarters a step.
  const auto both = payload(std::string(400, 's'), std::string(8, 'b'));
  // The name brings the envelope to 3846 bytes, and subject and excerpt to 4254. Without the
  // excerpt it is 4245, since true is a byte shorter than false. A subject of 300 gives 4144,
  // still too long, and one of 225 gives 4069, which fits.
  const auto subject = envelope_named(std::string(filler + 266, 'n'), both);
  EXPECT_LE(serialize_webhook_envelope(subject).size(), 4096u);
  EXPECT_TRUE(subject.data.body_excerpt.empty());
  EXPECT_EQ(subject.data.excerpt_bytes, 0u);
  EXPECT_TRUE(subject.data.subject_truncated);
  EXPECT_EQ(subject.data.subject.size(), 225u);  // 400, 300, 225
}

TEST(MailEvent, UnshrinkableEnvelopeGoesOutAsItIs) {
  auto p = payload("", "");
  // Each quote is escaped to two bytes, so the two addresses take 1016 bytes. With the 3000-byte
  // name that is 4016 before any other field, and there is no subject or body to cut.
  p.from = std::string(254, '"');
  p.to = std::string(254, '"');
  crypto::CleartextMailPayload copy = p.clone();
  const std::string file_name(3000, 'n');
  const StoredMail mail{file_name, kSha, 7, copy};
  const WebhookEnvelope e = build_envelope(mail, "id", 0, kKeyId, kPubkey);
  EXPECT_GT(serialize_webhook_envelope(e).size(), 4096u);
  // The addresses are not shortened even when the bound cannot be met.
  EXPECT_EQ(e.data.from.size(), 254u);
}

TEST(MailEvent, DeadLetterLineSortsEveryKeyAndKeepsTypes) {
  const auto p = payload("s", "b");
  const SecretString line = dead_letter_line(envelope_of(p), 1766293567089, 503, "busy\n\"now\"", "retries_exhausted");
  const std::string text(line.view());
  // The response text contains a line feed, which must be escaped so that the record stays on one
  // line.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Sorting applies at both levels: attempt comes first inside the envelope, and body_excerpt
  // first inside data.
  EXPECT_TRUE(text.starts_with("{\"envelope\":{\"attempt\":1,\"data\":{\"body_excerpt\":\"b\",\"body_total_bytes\":1,"
                               "\"body_truncated\":false,\"content_sha256\":"))
      << text;
  EXPECT_NE(text.find(",\"subject\":\"s\",\"subject_truncated\":false,\"to\":\"b-t2@mail.zuvek.example\"},"
                      "\"data_schema_version\":\"mail.received.v1\",\"ed25519_pubkey\":"),
            std::string::npos);
  // 503 stays a number and the times stay strings.
  EXPECT_TRUE(text.ends_with("\"occurred_at\":\"1970-01-01T00:00:00.000+00:00\"},\"failed_at\":"
                             "\"2025-12-21T05:06:07.089+00:00\",\"last_response\":\"busy\\n\\\"now\\\"\","
                             "\"last_status\":503,\"reason\":\"retries_exhausted\"}"))
      << text;
}

// The sorted form holds exactly the compact form's members and values, every object's keys in order.
TEST(MailEvent, SortedEnvelopeIsTheCompactOneWithKeysSorted) {
  const auto p = payload("Hi \"there\"", "line1\r\nline2");
  const WebhookEnvelope envelope = envelope_of(p);
  const SecretString compact = serialize_webhook_envelope(envelope);
  // Parsing the compact text gives a second route to the sorted form, so no expected string is
  // spelled out. It relies on json::to_compact writing a parsed object's keys in order. A member
  // added to only one of the two envelope writers makes the comparison fail.
  json::Reader reader(compact.view());
  auto parsed = reader.read_value();
  ASSERT_TRUE(parsed);
  json::Writer sorted;
  write_envelope_sorted(sorted, envelope);
  EXPECT_EQ(sorted.take(), json::to_compact(*parsed));
}

}  // namespace
}  // namespace zuvek::watch
