/*
 * Feeds small JSON bodies to the client's record parsers and pins what comes back, down to the
 * wording, line and column of each refusal. Records are tried as objects with named members and,
 * for several types, as arrays whose elements stand for the fields in order. Where only the
 * verdict matters, the parser goes through a helper that turns the result into a text, with an
 * empty text for success. The account tests first build a whole body around the tier or limits
 * under test, so their columns count from the start of that body.
 */
#include "client/reply_records.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace zuvek::client {
namespace {

// "" for a body that reads, else the refusal with its position.
template <class F>
std::string refusal(F&& parse, std::string_view body) {
  // The parser is called through a template parameter, so one helper serves parsers with different
  // record types. The record is dropped here; tests that look at field values call the parser
  // themselves.
  auto record = parse(body);
  return record ? "" : record.error().message();
}

TEST(SendResponse, DefaultsAndForms) {
  // The array order is status, msg_id, from, message_id, and the last two may be left off. An
  // absent from reads as an empty text, while an absent or null message_id leaves the optional
  // empty.
  for (const char* body : {R"({"status":"queued","msg_id":7})", R"(["queued",7])", R"( ["queued",7,"",null] )"}) {
    auto reply = parse_send_response(body);
    ASSERT_TRUE(reply) << body << ": " << reply.error().message();
    EXPECT_EQ(reply->status, "queued");
    EXPECT_EQ(reply->msg_id, 7u);
    EXPECT_EQ(reply->from, "");
    EXPECT_FALSE(reply->message_id);
  }
  // Members may come in any order. This msg_id is the largest value 64 bits hold; one more is read
  // as a floating point number and refused in the table below.
  auto full = parse_send_response(R"({"message_id":"m1","from":"a@b","msg_id":18446744073709551615,"status":"s"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->msg_id, UINT64_MAX);
  EXPECT_EQ(full->from, "a@b");
  EXPECT_EQ(full->message_id, "m1");
}

TEST(SendResponse, Refusals) {
  struct Case { const char* body; const char* error; };
  const Case cases[] = {
      {R"(["queued"])", "invalid length 1, expected struct SendResponse with 4 elements at line 1 column 10"},
      {R"({"msg_id":1})", "missing field `status` at line 1 column 12"},
      {R"({})", "missing field `status` at line 1 column 2"},
      {R"({"Status":"s","msg_id":1})", "missing field `status` at line 1 column 25"},
      {R"({"status":"a","status":"b","msg_id":1})", "duplicate field `status` at line 1 column 22"},
      {R"({"status":"s","msg_id":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 25"},
      {R"({"status":"s","msg_id":7.0})", "invalid type: floating point `7.0`, expected u64 at line 1 column 26"},
      {R"({"status":"s","msg_id":1e3})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 26"},
      {R"({"status":"s","msg_id":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 43"},
      {R"({"status":"s","msg_id":"7"})", "invalid type: string \"7\", expected u64 at line 1 column 26"},
      {R"({"status":"s","msg_id":1,"from":null})", "invalid type: null, expected a string at line 1 column 36"},
      {R"(null)", "invalid type: null, expected struct SendResponse at line 1 column 4"},
      {R"({"status":"s","msg_id":1} x)", "trailing characters at line 1 column 27"},
      {R"(["s",1,"",null,5])", "trailing characters at line 1 column 16"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(parse_send_response, c.body), c.error) << c.body;
  // Unknown members are skipped before, between or after the known ones, whatever they hold.
  EXPECT_EQ(refusal(parse_send_response, R"({"x":{"y":[1,{"z":null}]},"status":"s","msg_id":0,"w":[]})"), "");
  // A skipped value nested 200 arrays deep must still read, so no nesting limit below that may
  // apply to unknown members.
  EXPECT_EQ(refusal(parse_send_response,
                    std::string(R"({"deep":)") + std::string(200, '[') + std::string(200, ']') + R"(,"status":"s","msg_id":1})"),
            "");
}

TEST(TicketResponse, AllFieldsRequired) {
  auto ticket = parse_ticket_response(R"({"status":"pending","ticket":"t1","ready_in_secs":3,"message":"soon"})");
  ASSERT_TRUE(ticket);
  EXPECT_EQ(ticket->ticket, "t1");
  EXPECT_EQ(ticket->ready_in_secs, 3u);
  // Column 52 is the closing brace. The array form is just as strict: three elements are refused
  // here, although a send response reads with two.
  EXPECT_EQ(refusal(parse_ticket_response, R"({"status":"pending","ticket":"t1","ready_in_secs":3})"),
            "missing field `message` at line 1 column 52");
  EXPECT_EQ(refusal(parse_ticket_response, R"(["pending","t1",3])"),
            "invalid length 3, expected struct TicketResponse with 4 elements at line 1 column 18");
}

// Both literals join into one line of JSON. The limits come after the tier in the body, so
// changing them leaves the columns of tier refusals alone.
const char* kLimits = R"({"max_whitelist":10,"max_msg_bytes":65536,"msg_ttl_secs":1,"max_queue_len":2,)"
                      R"("poll_cooldown_ms":3,"send_cooldown_ms":4,"ext_reply_cooldown_ms":5,"account_ttl_secs":6})";

// The text before the tier is 80 characters long, so the tier starts at column 81, and with "free"
// as tier the limits start at column 97. Changing the id, email or token here shifts the columns
// expected in the two account tests.
std::string ready(std::string_view tier, std::string_view limits = kLimits) {
  return std::string(R"({"status":"ready","id":5,"email":"a-t5@mail.zuvek.example","token":"tok","tier":)") +
         std::string(tier) + R"(,"limits":)" + std::string(limits) + "}";
}

TEST(AccountReadyResponse, TierNamesAndForms) {
  struct Case { const char* tier; std::optional<AccountTier> value; const char* error; };
  // A tier is a name or an object with that name as its single key and null as its value. Just two
  // spellings of each name count, so PRO is unknown. With Gold as key the refusal falls at column
  // 87, the end of the key, before the null is looked at.
  const Case cases[] = {
      {R"("Free")", AccountTier::Free, ""},
      {R"("free")", AccountTier::Free, ""},
      {R"("Pro")", AccountTier::Pro, ""},
      {R"("pro")", AccountTier::Pro, ""},
      {R"({"Pro":null})", AccountTier::Pro, ""},
      {R"( { "free" : null } )", AccountTier::Free, ""},
      {R"("PRO")", std::nullopt, "unknown variant `PRO`, expected one of `Free`, `free`, `Pro`, `pro` at line 1 column 85"},
      {R"("Gold")", std::nullopt, "unknown variant `Gold`, expected one of `Free`, `free`, `Pro`, `pro` at line 1 column 86"},
      {R"({"Gold":null})", std::nullopt, "unknown variant `Gold`, expected one of `Free`, `free`, `Pro`, `pro` at line 1 column 87"},
      {R"({"Pro":1})", std::nullopt, "invalid type: integer `1`, expected unit at line 1 column 88"},
      {R"({"Pro":null,"Free":null})", std::nullopt, "expected value at line 1 column 91"},
      {R"({})", std::nullopt, "expected value at line 1 column 82"},
      {R"({1:null})", std::nullopt, "key must be a string at line 1 column 82"},
      {R"(null)", std::nullopt, "expected value at line 1 column 81"},
      {R"(5)", std::nullopt, "expected value at line 1 column 81"},
  };
  for (const auto& c : cases) {
    auto reply = parse_account_ready_response(ready(c.tier));
    EXPECT_EQ(reply ? "" : reply.error().message(), c.error) << c.tier;
    if (reply && c.value) {
      EXPECT_EQ(reply->tier, *c.value) << c.tier;
      EXPECT_EQ(reply->token.view(), "tok");
      EXPECT_EQ(reply->limits.max_msg_bytes, 65536u);
      EXPECT_EQ(reply->limits.account_ttl_secs, 6u);
    }
  }
  // The tier parser is run alone on a body that ends before the closing brace, so columns start at
  // 1: the 12 characters include the trailing blank.
  json::Reader cut(R"({"Pro":null )");
  auto tier = parse_account_tier(cut);
  EXPECT_EQ(tier ? "" : tier.error().message(), "EOF while parsing an object at line 1 column 12");
  // Built directly, the error has no position; the same text from a parsed body ends with line and
  // column.
  EXPECT_EQ(account_tier_unknown_variant("x").message(), "unknown variant `x`, expected one of `Free`, `free`, `Pro`, `pro`");
}

TEST(AccountReadyResponse, LimitsMustBeWhole) {
  EXPECT_EQ(refusal(parse_account_ready_response, ready(R"("free")", "[1,2,3,4,5,6,7]")),
            "invalid length 7, expected struct TierLimits with 8 elements at line 1 column 111");
  // The ninth element sits at column 114: the bracket is at 97, and each one-digit element with
  // its comma takes two columns.
  EXPECT_EQ(refusal(parse_account_ready_response, ready(R"("free")", "[1,2,3,4,5,6,7,8,9]")),
            "trailing characters at line 1 column 114");
  EXPECT_EQ(refusal(parse_account_ready_response, ready(R"("free")", "null")),
            "invalid type: null, expected struct TierLimits at line 1 column 100");
  EXPECT_EQ(refusal(parse_account_ready_response, ready(R"("free")", "[1,2,3,4,5,6,7,8]")), "");
  EXPECT_EQ(refusal(parse_account_ready_response, ready(R"("free")", "[1,2,3,-4,5,6,7,8]")),
            "invalid value: integer `-4`, expected usize at line 1 column 105");
}

TEST(WhitelistResponse, EntriesAreTexts) {
  auto list = parse_whitelist_response(R"({"active_slots":2,"max_slots":10,"entries":["@team","a@b.example"]})");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->entries, (std::vector<std::string>{"@team", "a@b.example"}));
  // The refusal points at the element in column 44, not at the list's bracket in 43. A null list
  // is refused too, not read as an empty one.
  EXPECT_EQ(refusal(parse_whitelist_response, R"({"active_slots":1,"max_slots":1,"entries":[1]})"),
            "invalid type: integer `1`, expected a string at line 1 column 44");
  EXPECT_EQ(refusal(parse_whitelist_response, R"({"active_slots":1,"max_slots":1,"entries":null})"),
            "invalid type: null, expected a sequence at line 1 column 46");
}

TEST(PubkeyLookupResponse, CcOwnerIsOptional) {
  const std::string head = R"({"pubkey":"ab","sender_email":"me@x","to":"you@x","max_msg_bytes":9)";
  struct Case { std::string body; bool owner; const char* error; };
  // The owner value starts at column 80. Null or absence gives no owner, but an owner that is
  // present must be whole, so an empty object is refused at 81. A leading n commits the reader to
  // null, and nul fails at column 83, where the fourth letter should be.
  const Case cases[] = {
      {head + "}", false, ""},
      {head + R"(,"cc_owner":null})", false, ""},
      {head + R"(,"cc_owner":{"mailbox_id":3,"email":"o@x","pubkey":"cd","can_accept_cc":true}})", true, ""},
      {head + R"(,"cc_owner":[3,"o@x","cd",false]})", true, ""},
      {head + R"(,"cc_owner":{}})", false, "missing field `mailbox_id` at line 1 column 81"},
      {head + R"(,"cc_owner":nul})", false, "expected ident at line 1 column 83"},
      {head + R"(,"cc_owner":"x"})", false, "invalid type: string \"x\", expected struct CcOwnerInfo at line 1 column 82"},
      {R"(["ab","me@x","you@x",9])", false, ""},
      {R"(["ab","me@x","you@x"])", false, "invalid length 3, expected struct PubkeyLookupResponse with 5 elements at line 1 column 21"},
  };
  for (const auto& c : cases) {
    auto reply = parse_pubkey_lookup_response(c.body);
    EXPECT_EQ(reply ? "" : reply.error().message(), c.error) << c.body;
    // The owner flag is compared for accepted bodies alone; in refused rows it has no effect.
    if (reply) {
      EXPECT_EQ(reply->cc_owner.has_value(), c.owner) << c.body;
      EXPECT_EQ(reply->max_msg_bytes, 9u);
    }
  }
}

}  // namespace
}  // namespace zuvek::client
