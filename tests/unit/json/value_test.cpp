#include "json/value.h"

#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"

namespace zuvek::json {
namespace {

TEST(Value, ObjectsKeepKeysInByteOrderAndTheLastOfARepeatedKey) {
  auto value = parse_value(R"({"b":1,"a":2,"B":3,"\u00e9":4,"b":5})");
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(to_compact(*value), "{\"B\":3,\"a\":2,\"b\":5,\"\xC3\xA9\":4}");
  ASSERT_NE(value->find("b"), nullptr);
  EXPECT_EQ(*value->find("b"), Value(5));
  EXPECT_EQ(value->find("c"), nullptr);
  EXPECT_EQ(Value(5).find("b"), nullptr);
}

TEST(Value, NumbersKeepTheirKind) {
  auto value = parse_value("[0,18446744073709551615,-1,-9223372036854775808,-0,1.0,1e2,18446744073709551616]");
  ASSERT_TRUE(value) << value.error().message();
  const Array& items = value->as_array();
  EXPECT_EQ(items[0], Value(std::uint64_t{0}));
  EXPECT_EQ(items[1], Value(std::uint64_t{18446744073709551615u}));
  EXPECT_EQ(items[2], Value(-1));
  EXPECT_EQ(items[3], Value(std::int64_t{-9223372036854775807 - 1}));
  EXPECT_EQ(items[4], Value(-0.0));
  EXPECT_TRUE(std::holds_alternative<double>(items[5].as_number().value));
  EXPECT_EQ(to_compact(*value), "[0,18446744073709551615,-1,-9223372036854775808,-0.0,1.0,100.0,1.8446744073709552e19]");
}

TEST(Value, ReadingAndWritingRoundTrip) {
  const std::string_view texts[] = {
      R"({"a":[true,false,null,"x\n\"y\"",{}],"b":{"c":[]},"d":-2.5})",
      R"([])",
      R"("\u0001")",
  };
  for (auto text : texts) {
    auto value = parse_value(text);
    ASSERT_TRUE(value) << value.error().message();
    EXPECT_EQ(to_compact(*value), text);
    auto again = parse_value(to_pretty(*value));
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, *value);
  }
  auto pretty = parse_value(R"({"status":"ok","list":[1,{"k":"v"}],"empty":{}})");
  ASSERT_TRUE(pretty);
  EXPECT_EQ(to_pretty(*pretty),
            "{\n  \"empty\": {},\n  \"list\": [\n    1,\n    {\n      \"k\": \"v\"\n    }\n  ],\n  \"status\": \"ok\"\n}");
}

TEST(Value, ReadErrors) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\"}", "expected `:` at line 1 column 5"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 4"},
      {"{\"\xFF\":1}", "invalid unicode code point at line 1 column 4"},
      {"[1e999]", "number out of range at line 1 column 6"},
  };
  for (const auto& c : cases) {
    auto value = parse_value(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error().message(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace zuvek::json
