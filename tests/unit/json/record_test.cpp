#include "json/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zuvek::json {
namespace {

// Shaped like a server reply: two required fields, then a defaulted text and an optional text.
struct Reply {
  std::string status;
  std::uint64_t msg_id = 0;
  std::string from;
  std::optional<std::string> message_id;
};

constexpr std::array<Field<Reply>, 4> kReplyFields{{
    {"status", true, read_member<&Reply::status>},
    {"msg_id", true, read_member<&Reply::msg_id>},
    {"from", false, read_member<&Reply::from>},
    {"message_id", false, read_member<&Reply::message_id>},
}};

std::string describe(const Reply& r) {
  return r.status + "|" + std::to_string(r.msg_id) + "|" + r.from + "|" + (r.message_id ? *r.message_id : "<absent>");
}

std::string read_reply(std::string_view body) {
  auto reply = parse_document(body, [](Reader& r) { return read_record(r, "struct Reply", kReplyFields); });
  if (!reply) return reply.error().message();
  return describe(*reply);
}

TEST(Record, ObjectAndArrayForms) {
  struct Case {
    std::string_view body;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"status":"queued","msg_id":7})", "queued|7||<absent>"},
      {R"({"msg_id":7,"message_id":"m","from":"a@b","status":"queued"})", "queued|7|a@b|m"},
      {R"(["queued",7])", "queued|7||<absent>"},
      {R"(["queued",7,"a@b",null])", "queued|7|a@b|<absent>"},
      {R"({"status":"s","msg_id":0,"message_id":null})", "s|0||<absent>"},
      {"\n {\"st\\u0061tus\" : \"s\" ,\r\n\"msg_id\":18446744073709551615 }\n", "s|18446744073709551615||<absent>"},
      // Unknown keys are skipped whatever they hold.
      {R"({"x":{"y":[1,{"z":null}]},"status":"s","Status":5,"msg_id":1,"w":[[]]})", "s|1||<absent>"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_reply(c.body), c.expected) << c.body;
}

TEST(Record, Refusals) {
  struct Case {
    std::string_view body;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"msg_id":7})", "missing field `status` at line 1 column 12"},
      {R"({})", "missing field `status` at line 1 column 2"},
      {R"({"status":"s"})", "missing field `msg_id` at line 1 column 14"},
      {R"({"Status":"s","msg_id":7})", "missing field `status` at line 1 column 25"},
      {R"({"status":"a","status":"b","msg_id":7})", "duplicate field `status` at line 1 column 22"},
      {R"({"status":"a","status" :"b"})", "duplicate field `status` at line 1 column 23"},
      {R"({"message_id":null,"message_id":null})", "duplicate field `message_id` at line 1 column 31"},
      {R"(["queued"])", "invalid length 1, expected struct Reply with 4 elements at line 1 column 10"},
      {R"([])", "invalid length 0, expected struct Reply with 4 elements at line 1 column 2"},
      {R"(["s",1,"f",null,5])", "trailing characters at line 1 column 17"},
      {R"(["s",1,"f",null,])", "trailing comma at line 1 column 17"},
      {R"(["s",1,])", "trailing comma at line 1 column 8"},
      {R"(["s",1,"f",null)", "EOF while parsing a list at line 1 column 15"},
      {R"({"status":"s","msg_id":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 25"},
      {R"({"status":"s","msg_id":7.0})", "invalid type: floating point `7.0`, expected u64 at line 1 column 26"},
      {R"({"status":"s","msg_id":"7"})", "invalid type: string \"7\", expected u64 at line 1 column 26"},
      {R"({"status":"s","msg_id":1,"from":null})", "invalid type: null, expected a string at line 1 column 36"},
      {R"({"status":null})", "invalid type: null, expected a string at line 1 column 14"},
      {R"(null)", "invalid type: null, expected struct Reply at line 1 column 4"},
      {R"("x")", "invalid type: string \"x\", expected struct Reply at line 1 column 3"},
      {R"(5)", "invalid type: integer `5`, expected struct Reply at line 1 column 1"},
      {R"()", "EOF while parsing a value at line 1 column 0"},
      {R"({"status":"s","msg_id":1} x)", "trailing characters at line 1 column 27"},
      {R"({"status":"s","msg_id":1,})", "trailing comma at line 1 column 26"},
      {R"({"status":"s" "msg_id":1})", "expected `,` or `}` at line 1 column 15"},
      {R"({"status" "s"})", "expected `:` at line 1 column 11"},
      {R"({"x":[1,}],"status":"s","msg_id":1})", "expected value at line 1 column 9"},
      {R"({"status":"s","msg_id":1)", "EOF while parsing an object at line 1 column 24"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_reply(c.body), c.expected) << c.body;
}

TEST(Record, UnknownValuesOfAnyDepthAreSkipped) {
  const std::string deep = R"({"status":"s","junk":)" + std::string(200, '[') + std::string(200, ']') + R"(,"msg_id":3})";
  EXPECT_EQ(read_reply(deep), "s|3||<absent>");
}

// A record holding records and lists, for the nesting count and for positions inside.
struct Outer {
  std::optional<Reply> inner;
  std::vector<Reply> items;
  bool flag = false;
  std::optional<bool> maybe;
  std::uint64_t size = 0;
  SecretString token;
};

Result<void> read_inner(Reader& r, Outer& o) {
  ZUVEK_TRY(bool absent, r.read_null());
  if (absent) return ok();
  ZUVEK_TRY(o.inner, read_record(r, "struct Reply", kReplyFields));
  return ok();
}

Result<void> read_items(Reader& r, Outer& o) {
  ZUVEK_TRY(o.items, r.read_list([](Reader& item) { return read_record(item, "struct Reply", kReplyFields); }));
  return ok();
}

const std::array<Field<Outer>, 6> kOuterFields{{
    {"inner", false, read_inner},
    {"items", false, read_items, true},
    {"flag", false, read_member<&Outer::flag>},
    {"maybe", false, read_member<&Outer::maybe>},
    {"size", false, read_size_member<&Outer::size>},
    {"token", false, read_member<&Outer::token>},
}};

Result<Outer> read_outer(std::string_view body) {
  return parse_document(body, [](Reader& r) { return read_record(r, "struct Outer", kOuterFields); });
}

TEST(Record, NestedRecordsListsAndOptionalKinds) {
  auto outer = read_outer(
      R"({"inner":{"status":"a","msg_id":1},"items":[["b",2],{"status":"c","msg_id":3}],"maybe":false,"size":9,"token":"t\u0030"})");
  ASSERT_TRUE(outer) << outer.error().message();
  ASSERT_TRUE(outer->inner);
  EXPECT_EQ(describe(*outer->inner), "a|1||<absent>");
  ASSERT_EQ(outer->items.size(), 2u);
  EXPECT_EQ(describe(outer->items[1]), "c|3||<absent>");
  EXPECT_EQ(outer->maybe, std::optional<bool>(false));
  EXPECT_EQ(outer->size, 9u);
  EXPECT_EQ(outer->token.view(), "t0");

  struct Case {
    std::string_view body;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"inner":{"status":"a"}})", "missing field `msg_id` at line 1 column 23"},
      {R"({"inner":nul})", "expected ident at line 1 column 13"},
      {R"({"inner":7})", "invalid type: integer `7`, expected struct Reply at line 1 column 10"},
      {R"({"items":null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"items":[{"status":"a"}]})", "missing field `msg_id` at line 1 column 24"},
      {R"({"size":-1})", "invalid value: integer `-1`, expected usize at line 1 column 10"},
      {R"({"flag":null})", "invalid type: null, expected a boolean at line 1 column 12"},
      {R"({"maybe":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 14"},
      // The array form may stop where only defaults follow, but not before a field it must hold.
      {R"([null])", "invalid length 1, expected struct Outer with 6 elements at line 1 column 6"},
      // The number is the position of the field that must be there, not the count of items.
      {R"([])", "invalid length 1, expected struct Outer with 6 elements at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto result = read_outer(c.body);
    ASSERT_FALSE(result) << c.body;
    EXPECT_EQ(result.error().message(), c.expected) << c.body;
  }
  auto short_array = read_outer(R"([null,[]])");
  ASSERT_TRUE(short_array) << short_array.error().message();
  EXPECT_FALSE(short_array->maybe);
}

TEST(Record, NestingLimitCountsRecordsAndLists) {
  // Outer (1) > items list (2) > Reply (3): fine. A chain of 127 lists is the deepest allowed.
  EXPECT_TRUE(read_outer(R"({"items":[{"status":"a","msg_id":1}]})"));
  std::function<Result<int>(Reader&)> nested = [&](Reader& r) -> Result<int> {
    auto next = r.peek_non_blank();
    if (next != '[') {
      ZUVEK_TRY(auto n, r.read_u64());
      return static_cast<int>(n);
    }
    ZUVEK_TRY(auto items, r.read_list(nested));
    return items.empty() ? 0 : items[0] + 1;
  };
  const std::string allowed = std::string(127, '[') + "0" + std::string(127, ']');
  auto depth = parse_document(allowed, nested);
  ASSERT_TRUE(depth) << depth.error().message();
  EXPECT_EQ(*depth, 127);
  const std::string refused = std::string(128, '[') + "0" + std::string(128, ']');
  auto error = parse_document(refused, nested);
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().message(), "recursion limit exceeded at line 1 column 128");
}

}  // namespace
}  // namespace zuvek::json
