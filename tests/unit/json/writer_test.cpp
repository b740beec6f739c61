#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/float_text.h"
#include "json/reader.h"

namespace zuvek::json {
namespace {

// A record with every kind of member, written by hand as the record writers do.
void write_sample(Writer& w) {
  w.begin_object();
  w.key("from");
  w.string("a@b");
  w.key("received_at_ms");
  w.u64(18446744073709551615u);
  w.key("broadcast");
  w.boolean(false);
  w.key("key_id");
  w.null();
  w.key("allow_list");
  w.begin_array();
  w.string("@team");
  w.string("@x.y");
  w.end_array();
  w.key("card");
  w.begin_object();
  w.key("set_attrs");
  w.begin_object();
  w.end_object();
  w.key("unset_attrs");
  w.begin_array();
  w.end_array();
  w.end_object();
  w.key("delta");
  w.i64(-3);
  w.end_object();
}

TEST(Writer, CompactHasNoSpaceOrLineBreak) {
  Writer w(Style::Compact);
  write_sample(w);
  EXPECT_EQ(w.take(),
            R"({"from":"a@b","received_at_ms":18446744073709551615,"broadcast":false,"key_id":null,)"
            R"("allow_list":["@team","@x.y"],"card":{"set_attrs":{},"unset_attrs":[]},"delta":-3})");
}

TEST(Writer, PrettyIndentsTwoSpacesALevelWithoutFinalLineFeed) {
  Writer w(Style::Pretty);
  write_sample(w);
  EXPECT_EQ(w.take_secret().view(),
            "{\n"
            "  \"from\": \"a@b\",\n"
            "  \"received_at_ms\": 18446744073709551615,\n"
            "  \"broadcast\": false,\n"
            "  \"key_id\": null,\n"
            "  \"allow_list\": [\n"
            "    \"@team\",\n"
            "    \"@x.y\"\n"
            "  ],\n"
            "  \"card\": {\n"
            "    \"set_attrs\": {},\n"
            "    \"unset_attrs\": []\n"
            "  },\n"
            "  \"delta\": -3\n"
            "}");
}

TEST(Writer, EmptyContainersAndTopLevelScalars) {
  struct Case {
    Style style;
    Value value;
    std::string expected;
  };
  const Case cases[] = {
      {Style::Pretty, Value(Object{}), "{}"},
      {Style::Pretty, Value(Array{}), "[]"},
      {Style::Pretty, Value(Array{Value(Array{})}), "[\n  []\n]"},
      {Style::Compact, Value("x"), "\"x\""},
      {Style::Pretty, Value(7), "7"},
  };
  for (const auto& c : cases) {
    Writer w(c.style);
    w.value(c.value);
    EXPECT_EQ(w.take(), c.expected);
  }
}

TEST(Writer, EscapesOnlyQuotesBackslashesAndControlBytes) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  const Case cases[] = {
      {"line\nfeed \"quoted\" back\\slash", R"("line\nfeed \"quoted\" back\\slash")"},
      {"\b\f\r\t", R"("\b\f\r\t")"},
      {std::string_view("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"/ \x7f caf\xC3\xA9 \xF0\x9F\x98\x80", "\"/ \x7f caf\xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    Writer w;
    w.string(c.text);
    const std::string written = w.take();
    EXPECT_EQ(written, c.written);
    Reader reader(written);
    EXPECT_EQ(reader.read_string().value(), c.text) << "reads back";
  }
}

TEST(Writer, DoublesInShortestRoundTripForm) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {7.0, "7.0"},
      {1e3, "1000.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.001234, "0.001234"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {123456789012345.6, "123456789012345.6"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {-9223372036854775809.0, "-9.223372036854776e18"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_text(c.value), c.text);
    Writer w;
    w.number(Number{c.value});
    EXPECT_EQ(w.take(), c.text);
  }
  Writer w;
  w.begin_array();
  w.number(Number{std::nan("")});
  w.number(Number{std::numeric_limits<double>::infinity()});
  w.end_array();
  EXPECT_EQ(w.take(), "[null,null]");
}

}  // namespace
}  // namespace zuvek::json
