/*
 * Pins the exact JSON text of a mail payload and the exact errors of its reader. Payloads built by
 * the fixture helpers are written in compact, indented and list form and compared as whole
 * strings, so field order, spacing and escaping are all fixed. The text is then read back through
 * the owning reader and through the view, which must agree on the payload, and on the message for
 * bad input. The last test drives the byte reader over a caller's `json::Reader` and looks at
 * where that reader stands afterwards.
 */
#include "crypto/payload.h"

#include <gtest/gtest.h>

#include "json/reader.h"
#include "payload_fixture.h"

namespace zuvek::crypto {
namespace {

using testing_vectors::make_payload;

// Sets each of the 16 fields to a distinct value, so a swapped or dropped field shows up in the
// text. The signatures are mere placeholders: writing and reading JSON does not verify them.
CleartextMailPayload full_payload() {
  auto p = make_payload("a@b.c", "d@e.f", "s", "t", 1);
  p.sender_ed25519_pubkey = "k";
  p.sender_signature = "s1";
  p.cc_to = "c";
  p.message_id = "m";
  p.in_reply_to = "i";
  p.receipt = "seen";
  p.sender_v3_signature = "s3";
  p.next = "fyi";
  p.broadcast = false;
  p.sender_v4_signature = "s4";
  // The largest 64-bit value; a detour through a double would round it to 18446744073709551616.
  p.signed_at_ms = 18446744073709551615u;
  return p;
}

TEST(PayloadJson, CompactTextInFieldOrder) {
  // Empty strings and a zero time are still written, while unset optional fields are left out
  // rather than written as null.
  EXPECT_EQ(serialize_cleartext_payload(make_payload("a@b.c", "d@e.f", "", "", 0)).view(),
            R"({"from":"a@b.c","to":"d@e.f","subject":"","text":"","received_at_ms":0})");
  EXPECT_EQ(serialize_cleartext_payload(full_payload()).view(),
            R"({"from":"a@b.c","to":"d@e.f","subject":"s","text":"t","received_at_ms":1,"sender_ed25519_pubkey":"k",)"
            R"("sender_signature":"s1","cc_to":"c","message_id":"m","in_reply_to":"i","receipt":"seen",)"
            R"("sender_v3_signature":"s3","next":"fyi","broadcast":false,"sender_v4_signature":"s4",)"
            R"("signed_at_ms":18446744073709551615})");
}

TEST(PayloadJson, IndentedTextForMailFiles) {
  auto p = make_payload("a@b.c", "d@e.f", "s", "t", 7);
  p.broadcast = true;
  // Two spaces of indent, a space after each colon and no newline after the closing brace. Unset
  // fields are omitted here too.
  EXPECT_EQ(serialize_cleartext_payload_pretty(p).view(),
            "{\n  \"from\": \"a@b.c\",\n  \"to\": \"d@e.f\",\n  \"subject\": \"s\",\n  \"text\": \"t\",\n"
            "  \"received_at_ms\": 7,\n  \"broadcast\": true\n}");
}

TEST(PayloadJson, EscapesOnlyWhatJsonRequires) {
  const std::string_view text = "l\nq\"b\\\x01\x1f\t\r\b\f/\x7f\xc3\xa9";
  auto p = make_payload("a", "b", "", text, 0);
  const SecretString json = serialize_cleartext_payload(p);
  EXPECT_EQ(json.view(), "{\"from\":\"a\",\"to\":\"b\",\"subject\":\"\",\"text\":\"l\\nq\\\"b\\\\\\u0001\\u001f\\t\\r\\b\\f/\x7f\xc3\xa9\","
                         "\"received_at_ms\":0}");
  auto back = deserialize_cleartext_payload(json.view());
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->text.view(), text);
}

TEST(PayloadJson, ListsAreCompactArrays) {
  EXPECT_EQ(serialize_cleartext_payload_list({}).view(), "[]");
  std::vector<CleartextMailPayload> two;
  two.push_back(make_payload("a", "b", "", "", 1));
  two.push_back(make_payload("c", "d", "", "", 2));
  EXPECT_EQ(serialize_cleartext_payload_list(two).view(),
            R"([{"from":"a","to":"b","subject":"","text":"","received_at_ms":1},)"
            R"({"from":"c","to":"d","subject":"","text":"","received_at_ms":2}])");
}

TEST(PayloadJson, ReadsWhatItWritesInAnyKeyOrder) {
  CleartextMailPayload full = full_payload();
  full.text = SecretString("line\none \"q\" \\ \xC3\xA9");
  full.subject = "tab\there";
  // Declared outside the loop so that it outlives each view read with it; the second pass reuses
  // what the first left in it.
  SecretString keep;
  for (const auto& text : {serialize_cleartext_payload(full), serialize_cleartext_payload_pretty(full)}) {
    auto back = deserialize_cleartext_payload(text.view());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, full);
    auto view = deserialize_cleartext_payload_view(text.view(), keep);
    ASSERT_TRUE(view) << view.error().message();
    EXPECT_EQ(view->to_payload(), full);
  }
  auto shuffled = deserialize_cleartext_payload(
      R"({"broadcast":false,"cc_to":null,"received_at_ms":3,"text":"t","subject":"s","to":"b","From":"x",)"
      R"("\u0066rom":"a","extra":{"deep":[[[{"x":1}]]]}})"
      "\n");
  ASSERT_TRUE(shuffled) << shuffled.error().message();
  EXPECT_EQ(shuffled->from, "a");
  EXPECT_EQ(shuffled->broadcast, false);
  EXPECT_FALSE(shuffled->cc_to);
  // Writing restores the field order and drops the unknown keys and the null.
  EXPECT_EQ(serialize_cleartext_payload(*shuffled).view(),
            R"({"from":"a","to":"b","subject":"s","text":"t","received_at_ms":3,"broadcast":false})");

  // A payload may also be an array, matched by position in the written field order. Five elements
  // are enough, since the optional fields may be missing from the end.
  auto array = deserialize_cleartext_payload(R"(["a","b","s","t",5])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(*array, make_payload("a", "b", "s", "t", 5));
  // The two nulls stand at the key and signature positions, so "c" at index 7 lands in `cc_to`.
  auto with_nulls = deserialize_cleartext_payload(R"(["a","b","s","t",5,null,null,"c"])");
  ASSERT_TRUE(with_nulls) << with_nulls.error().message();
  EXPECT_EQ(with_nulls->cc_to, "c");
  EXPECT_FALSE(with_nulls->sender_signature);
}

TEST(PayloadJson, ReaderErrors) {
  const std::string req = R"("from":"a","to":"b","subject":"s","text":"t")";
  // Left without its closing brace so that a case can append a further field, a stray comma or the
  // end of the object.
  const std::string base = "{" + req + R"(,"received_at_ms":1)";
  // Five base values and twelve nulls make 17 elements, one more than the 16 fields.
  const std::string seventeen = R"(["a","b","s","t",1,null,null,null,null,null,null,null,null,null,null,null,null])";
  // The expected text also fixes which error wins. With both `to` and `text` absent, `to` is
  // named, being first in field order; a null subject is refused at once, before the missing
  // fields are noticed. A repeated key is an error even if its first value was null.
  // 18446744073709551616 is one above the u64 range, so it is read as floating point and refused
  // by type.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "EOF while parsing a value"},
      {" \n", "EOF while parsing a value"},
      {"5", "invalid type: integer `5`, expected struct CleartextMailPayload"},
      {"\"x\"", "invalid type: string \"x\", expected struct CleartextMailPayload"},
      {"{}", "missing field `from`"},
      {R"({"from":"a","subject":"s","received_at_ms":1})", "missing field `to`"},
      {R"({"From":"a","to":"b","subject":"s","text":"t","received_at_ms":1})", "missing field `from`"},
      {base + R"(,"cc_to":null,"cc_to":"c"})", "duplicate field `cc_to`"},
      {"[]", "invalid length 0, expected struct CleartextMailPayload with 16 elements"},
      {R"(["a","b","s","t"])", "invalid length 4, expected struct CleartextMailPayload with 16 elements"},
      {seventeen, "trailing characters"},
      {R"(["a","b","s","t",1,])", "trailing comma"},
      {base + ",}", "trailing comma"},
      {"{" + req + R"(,"received_at_ms":-1})", "invalid value: integer `-1`, expected u64"},
      {"{" + req + R"(,"received_at_ms":1.0})", "invalid type: floating point `1.0`, expected u64"},
      {"{" + req + R"(,"received_at_ms":1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {"{" + req + R"(,"received_at_ms":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"{" + req + R"(,"received_at_ms":"1"})", "invalid type: string \"1\", expected u64"},
      {R"({"from":"a","to":"b","subject":null})", "invalid type: null, expected a string"},
      {base + R"(,"broadcast":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {base + R"(,"signed_at_ms":true})", "invalid type: boolean `true`, expected u64"},
      {base + R"(,"zz":[1,}})", "expected value"},
      {base + "}x", "trailing characters"},
      {base + "}\n}", "trailing characters"},
      {"{\"from\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string"},
  };
  SecretString keep;
  for (const auto& [text, message] : cases) {
    auto result = deserialize_cleartext_payload(text);
    ASSERT_FALSE(result) << text;
    // Checked first because the next line dereferences the pointer.
    ASSERT_NE(result.error().json(), nullptr) << text;
    EXPECT_EQ(result.error().json()->message, message) << text;
    // The view of a mail file refuses exactly the same, at the same place.
    auto view = deserialize_cleartext_payload_view(text, keep);
    ASSERT_FALSE(view) << text;
    EXPECT_EQ(view.error().message(), result.error().message()) << text;
  }
}

TEST(PayloadJson, ByteReaderStopsAfterTheValue) {
  const std::string text = R"({"from":"a","to":"b","subject":"s","text":"t","received_at_ms":1} x)";
  json::Reader reader(text);
  auto payload = deserialize_cleartext_payload_bytes(reader);
  ASSERT_TRUE(payload) << payload.error().message();
  EXPECT_EQ(payload->from, "a");
  // The value ends at its closing brace, so the trailing x is no error here and stays available to
  // the caller; `deserialize_cleartext_payload` refuses the same kind of tail as "trailing
  // characters".
  EXPECT_EQ(reader.peek_non_blank(), 'x');

  // 0xff cannot occur in UTF-8, so the reader has to refuse the string rather than pass the byte
  // on.
  const std::string bad_utf8 = "{\"from\":\"a\",\"to\":\"b\",\"subject\":\"s\",\"text\":\"\xff\",\"received_at_ms\":1}";
  json::Reader bad(bad_utf8);
  auto refused = deserialize_cleartext_payload_bytes(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().json()->message, "invalid unicode code point");
}

}  // namespace
}  // namespace zuvek::crypto
