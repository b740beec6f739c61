#include "json/reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace zuvek::json {
namespace {

using ReadFn = std::function<Result<std::string>(Reader&)>;

// The displayed error of reading `text` as one document, or "ok: " and what was read.
std::string outcome(std::string_view text, const ReadFn& read) {
  auto result = parse_document(text, read);
  if (!result) return result.error().message();
  return "ok: " + *result;
}

Result<std::string> as_u64(Reader& r) {
  ZUVEK_TRY(auto n, r.read_u64());
  return std::to_string(n);
}
Result<std::string> as_size(Reader& r) {
  ZUVEK_TRY(auto n, r.read_size());
  return std::to_string(n);
}
Result<std::string> as_i64(Reader& r) {
  ZUVEK_TRY(auto n, r.read_i64());
  return std::to_string(n);
}
Result<std::string> as_bool(Reader& r) {
  ZUVEK_TRY(bool b, r.read_bool());
  return std::string(b ? "true" : "false");
}
Result<std::string> as_string(Reader& r) { return r.read_string(); }
Result<std::string> as_secret(Reader& r) {
  ZUVEK_TRY(SecretString s, r.read_secret_string());
  return std::string(s.view());
}
Result<std::string> as_view(Reader& r) {
  ZUVEK_TRY(std::string_view s, r.read_string_view());
  return std::string(s);
}
Result<std::string> as_list(Reader& r) {
  ZUVEK_TRY(auto items, r.read_string_list());
  std::string joined;
  for (const auto& item : items) joined += "<" + item + ">";
  return joined;
}
Result<std::string> as_map(Reader& r) {
  ZUVEK_TRY(auto members, r.read_string_map());
  std::string joined;
  for (const auto& [k, v] : members) joined += k + "=" + v + ";";
  return joined;
}
Result<std::string> skipped(Reader& r) {
  ZUVEK_CHECK(r.skip_value());
  return std::string("skipped");
}

struct Case {
  std::string_view text;
  ReadFn read;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, c.read), c.expected) << "input: " << c.text;
}

TEST(Reader, UnsignedNumbersAndWhatTheyRefuse) {
  check({
      {"0", as_u64, "ok: 0"},
      {" \t\r\n7 ", as_u64, "ok: 7"},
      {"18446744073709551615", as_u64, "ok: 18446744073709551615"},
      {"18446744073709551616", as_u64,
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20"},
      {"-1", as_u64, "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {"-9223372036854775808", as_u64,
       "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 20"},
      {"-9223372036854775809", as_u64,
       "invalid type: floating point `-9.223372036854776e18`, expected u64 at line 1 column 20"},
      {"-0", as_u64, "invalid type: floating point `-0.0`, expected u64 at line 1 column 2"},
      {"7.0", as_u64, "invalid type: floating point `7.0`, expected u64 at line 1 column 3"},
      {"1e3", as_u64, "invalid type: floating point `1000.0`, expected u64 at line 1 column 3"},
      {"1.5E-7", as_u64, "invalid type: floating point `1.5e-7`, expected u64 at line 1 column 6"},
      {"0.001", as_u64, "invalid type: floating point `0.001`, expected u64 at line 1 column 5"},
      {"1e400", as_u64, "number out of range at line 1 column 5"},
      {"-1e400", as_u64, "number out of range at line 1 column 6"},
      {"1e-400", as_u64, "invalid type: floating point `0.0`, expected u64 at line 1 column 6"},
      // Range edges: the largest double, one past it, a lead digit in the fraction, subnormals.
      {"1.7976931348623157e308", as_u64,
       "invalid type: floating point `1.7976931348623157e308`, expected u64 at line 1 column 22"},
      {"1.7976931348623159e308", as_u64, "number out of range at line 1 column 22"},
      {"0.5e309", as_u64, "number out of range at line 1 column 7"},
      {"0e999999999999", as_u64, "invalid type: floating point `0.0`, expected u64 at line 1 column 14"},
      {"1e-310", as_u64, "invalid type: floating point `1e-310`, expected u64 at line 1 column 6"},
      {"2e-324", as_u64, "invalid type: floating point `0.0`, expected u64 at line 1 column 6"},
      {"\"7\"", as_u64, "invalid type: string \"7\", expected u64 at line 1 column 3"},
      {"null", as_u64, "invalid type: null, expected u64 at line 1 column 4"},
      {"true", as_u64, "invalid type: boolean `true`, expected u64 at line 1 column 4"},
      {"[1]", as_u64, "invalid type: sequence, expected u64 at line 1 column 0"},
      {" {}", as_u64, "invalid type: map, expected u64 at line 1 column 1"},
      {"-1", as_size, "invalid value: integer `-1`, expected usize at line 1 column 2"},
      {"1.0", as_size, "invalid type: floating point `1.0`, expected usize at line 1 column 3"},
      {"42", as_size, "ok: 42"},
  });
}

TEST(Reader, SignedNumbers) {
  check({
      {"-9223372036854775808", as_i64, "ok: -9223372036854775808"},
      {"9223372036854775807", as_i64, "ok: 9223372036854775807"},
      {"9223372036854775808", as_i64,
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {"-0.5", as_i64, "invalid type: floating point `-0.5`, expected i64 at line 1 column 4"},
  });
}

TEST(Reader, NumberSyntax) {
  check({
      {"", as_u64, "EOF while parsing a value at line 1 column 0"},
      {"   ", as_u64, "EOF while parsing a value at line 1 column 3"},
      {"-", as_u64, "EOF while parsing a value at line 1 column 1"},
      {"-x", as_u64, "invalid number at line 1 column 2"},
      {"01", as_u64, "invalid number at line 1 column 2"},
      {"-01", as_u64, "invalid number at line 1 column 3"},
      {"1.", as_u64, "EOF while parsing a value at line 1 column 2"},
      {"1.x", as_u64, "invalid number at line 1 column 3"},
      {"1e", as_u64, "EOF while parsing a value at line 1 column 2"},
      {"1e+", as_u64, "EOF while parsing a value at line 1 column 3"},
      {"1ex", as_u64, "invalid number at line 1 column 3"},
      {"12x", as_u64, "trailing characters at line 1 column 3"},
      {"+1", as_u64, "expected value at line 1 column 1"},
      {".5", as_u64, "expected value at line 1 column 1"},
  });
}

TEST(Reader, BooleansAndIdents) {
  check({
      {"true", as_bool, "ok: true"},
      {"false", as_bool, "ok: false"},
      {"tru", as_bool, "EOF while parsing a value at line 1 column 3"},
      {"trUe", as_bool, "expected ident at line 1 column 3"},
      {"nul", as_bool, "EOF while parsing a value at line 1 column 3"},
      {"nulL", as_bool, "expected ident at line 1 column 4"},
      {"null", as_bool, "invalid type: null, expected a boolean at line 1 column 4"},
      {"1", as_bool, "invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {"\"true\"", as_bool, "invalid type: string \"true\", expected a boolean at line 1 column 6"},
      {"x", as_bool, "expected value at line 1 column 1"},
  });
}

TEST(Reader, StringsDecodeEscapes) {
  check({
      {R"("plain")", as_string, "ok: plain"},
      {R"("")", as_string, "ok: "},
      {R"("a\"b\\c\/d\b\f\n\r\t")", as_string, "ok: a\"b\\c/d\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", as_string, "ok: \xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", as_string, "ok: \xF0\x9F\x98\x80"},
      {R"("\uDBFF\uDFFF")", as_string, "ok: \xF4\x8F\xBF\xBF"},
      {R"("\u0000")", as_string, std::string("ok: ") + '\0'},
      {"\"caf\xC3\xA9\"", as_string, "ok: caf\xC3\xA9"},
      {R"("secret\n")", as_secret, "ok: secret\n"},
      {R"("plain")", as_secret, "ok: plain"},
      {R"("a\"b\\c\/d\b\f\n\r\t")", as_view, "ok: a\"b\\c/d\b\f\n\r\t"},
      {R"("\ud83d\ude00")", as_view, "ok: \xF0\x9F\x98\x80"},
      {R"("plain")", as_view, "ok: plain"},
  });
}

TEST(Reader, StringErrors) {
  check({
      {R"("abc)", as_string, "EOF while parsing a string at line 1 column 4"},
      {R"("abc\)", as_string, "EOF while parsing a string at line 1 column 5"},
      {R"("a\x")", as_string, "invalid escape at line 1 column 4"},
      {R"("\u12)", as_string, "EOF while parsing a string at line 1 column 5"},
      {R"("\u12g4")", as_string, "invalid escape at line 1 column 6"},
      {R"("\ude00")", as_string, "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud83dx")", as_string, "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud83d\n")", as_string, "unexpected end of hex escape at line 1 column 9"},
      {R"("\ud83d\u0041")", as_string, "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud83d)", as_string, "EOF while parsing a string at line 1 column 7"},
      {"\"a\nb\"", as_string,
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"a\tb\"", as_string,
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xFF\"", as_string, "invalid unicode code point at line 1 column 3"},
      // A surrogate or a code point past U+10FFFF written directly in UTF-8 is no character.
      {"\"\xED\xA0\x80\"", as_string, "invalid unicode code point at line 1 column 5"},
      {"\"\xF4\x90\x80\x80\"", as_string, "invalid unicode code point at line 1 column 6"},
      {"\"\xE0\x80\xAF\"", as_string, "invalid unicode code point at line 1 column 5"},
      // Columns count bytes, not characters.
      {"\"\xC3\xA9\x01\"", as_string,
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {"\"\xE2\x82\xAC\\q\"", as_string, "invalid escape at line 1 column 6"},
      {"\"\xC3\"", as_secret, "invalid unicode code point at line 1 column 3"},
      {"\"\\u00e9\xA9\"", as_string, "invalid unicode code point at line 1 column 9"},
      {"5", as_string, "invalid type: integer `5`, expected a string at line 1 column 1"},
      {"null", as_secret, "invalid type: null, expected a string at line 1 column 4"},
      {"\"\\u00e9\xA9\"", as_view, "invalid unicode code point at line 1 column 9"},
      {R"("\ude00")", as_view, "lone leading surrogate in hex escape at line 1 column 7"},
      {"5", as_view, "invalid type: integer `5`, expected a string at line 1 column 1"},
  });
}

// Views of decoded strings must all stay readable while later ones are decoded, and the keep
// buffer serves one document after another without a new block.
TEST(Reader, StringViewsStayPutAcrossTheWholeText) {
  std::string text = "[";
  for (int i = 0; i < 200; ++i) text += (i ? "," : "") + std::string("\"n") + std::to_string(i) + "\\n\"";
  text += ",\"plain\"]";
  SecretString keep;
  Reader reader(text, Utf8::Unchecked, keep);
  ASSERT_EQ(reader.peek_non_blank(), '[');
  ASSERT_TRUE(reader.enter());
  reader.bump();
  std::vector<std::string_view> views;
  for (bool first = true; reader.next_item(first).value(); first = false) {
    views.push_back(reader.read_string_view().value());
  }
  ASSERT_EQ(views.size(), 201u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(views[i], "n" + std::to_string(i) + "\n");
  // A string without escapes is the input's own bytes.
  EXPECT_EQ(views[200].data(), text.data() + text.size() - 7);

  const char* storage = keep.data();
  Reader again(R"("x\ty")", Utf8::Unchecked, keep);
  EXPECT_EQ(again.read_string_view().value(), "x\ty");
  EXPECT_EQ(keep.data(), storage);
}

// A text checked whole beforehand is not checked again string by string; an unchecked one is.
TEST(Reader, CheckedTextIsNotCheckedAgain) {
  EXPECT_EQ(Reader("\"\xFF\"", Utf8::Checked).read_string().value(), "\xFF");
  EXPECT_EQ(Reader("\"\xFF\"").read_string().error().message(), "invalid unicode code point at line 1 column 3");
}

TEST(Reader, FoundStringsAreQuotedWithEscapes) {
  check({
      {R"("a\"b\\c")", as_u64, R"(invalid type: string "a\"b\\c", expected u64 at line 1 column 9)"},
      {R"("l\nt\tr\r0\u0000e\u001b")", as_u64,
       R"(invalid type: string "l\nt\tr\r0\0e\u{1b}", expected u64 at line 1 column 25)"},
      {"\"caf\xC3\xA9 \xE2\x80\x8B\"", as_u64,
       "invalid type: string \"caf\xC3\xA9 \\u{200b}\", expected u64 at line 1 column 11"},
  });
}

TEST(Reader, ListsAndMaps) {
  check({
      {R"([])", as_list, "ok: "},
      {R"( [ "a" , "b" ] )", as_list, "ok: <a><b>"},
      {R"(["a",])", as_list, "trailing comma at line 1 column 6"},
      {R"(["a" "b"])", as_list, "expected `,` or `]` at line 1 column 6"},
      {R"([,"a"])", as_list, "expected value at line 1 column 2"},
      {R"(["a",)", as_list, "EOF while parsing a value at line 1 column 5"},
      {R"(["a")", as_list, "EOF while parsing a list at line 1 column 4"},
      {R"([1])", as_list, "invalid type: integer `1`, expected a string at line 1 column 2"},
      {R"(null)", as_list, "invalid type: null, expected a sequence at line 1 column 4"},
      {R"({"b":"2","a":"1","b":"3"})", as_map, "ok: a=1;b=3;"},
      {R"({})", as_map, "ok: "},
      {R"({"a":1})", as_map, "invalid type: integer `1`, expected a string at line 1 column 6"},
      {R"({"a" "1"})", as_map, "expected `:` at line 1 column 6"},
      {R"({"a":"1" "b"})", as_map, "expected `,` or `}` at line 1 column 10"},
      {R"({"a":"1",})", as_map, "trailing comma at line 1 column 10"},
      {R"({1:"1"})", as_map, "key must be a string at line 1 column 2"},
      {R"({,})", as_map, "key must be a string at line 1 column 2"},
      {R"({"a")", as_map, "EOF while parsing an object at line 1 column 4"},
      {R"({"a":"1")", as_map, "EOF while parsing an object at line 1 column 8"},
      {R"([])", as_map, "invalid type: sequence, expected a map at line 1 column 0"},
  });
}

TEST(Reader, TrailingTextAndLinePositions) {
  check({
      {"7\n", as_u64, "ok: 7"},
      {"7 8", as_u64, "trailing characters at line 1 column 3"},
      {"7\n\n  x", as_u64, "trailing characters at line 3 column 3"},
      {"[\n\"a\",\n\"b\"\n,]", as_list, "trailing comma at line 4 column 2"},
      {"\n\n   \xE2\x82\xAC", as_u64, "expected value at line 3 column 4"},
      // Only space, tab, line feed and carriage return are white space.
      {"\f7", as_u64, "expected value at line 1 column 1"},
      {"7\v", as_u64, "trailing characters at line 1 column 2"},
      {"7 \xC2\xA0", as_u64, "trailing characters at line 1 column 3"},
      {"7\x00", as_u64, "ok: 7"},  // the literal ends at the NUL; see the next case for the byte itself
  });
  EXPECT_EQ(outcome(std::string_view("7\0", 2), as_u64), "trailing characters at line 1 column 2");
}

TEST(Reader, SkipsAnyWellFormedValue) {
  check({
      {R"({"a":[1,{"b":null},"c\u0041"],"d":{}, "e":[]})", skipped, "ok: skipped"},
      {R"(-0.5e+3)", skipped, "ok: skipped"},
      {R"("\ud800")", skipped, "ok: skipped"},  // a lone surrogate is not decoded when skipped
      {R"(1e400)", skipped, "ok: skipped"},
      {R"([1,])", skipped, "expected value at line 1 column 4"},
      {R"({"a":1,})", skipped, "key must be a string at line 1 column 8"},
      {R"([1 2])", skipped, "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", skipped, "expected `,` or `}` at line 1 column 8"},
      {R"({"a" 1})", skipped, "expected `:` at line 1 column 6"},
      {R"({1:2})", skipped, "key must be a string at line 1 column 2"},
      {R"([1,[2,{"a":)", skipped, "EOF while parsing a value at line 1 column 11"},
      {R"([1,[2])", skipped, "EOF while parsing a list at line 1 column 6"},
      {R"({"a":{})", skipped, "EOF while parsing an object at line 1 column 7"},
      {R"(["a\x"])", skipped, "invalid escape at line 1 column 5"},
      {R"(-)", skipped, "invalid number at line 1 column 1"},
      {R"(01)", skipped, "invalid number at line 1 column 2"},
      {R"(1.)", skipped, "invalid number at line 1 column 2"},
      {R"(1e)", skipped, "invalid number at line 1 column 2"},
      {R"(nulx)", skipped, "expected ident at line 1 column 4"},
      {R"([}])", skipped, "expected value at line 1 column 2"},
      {R"(])", skipped, "expected value at line 1 column 1"},
  });
}

// Skipping and reading check the same syntax by separate code. On damaged copies of a small
// document they must agree, except where skipping is meant to be lenient: numbers out of
// range, unpaired surrogates, bytes that are not UTF-8, depth, and the words for a comma
// before a closing bracket or a number cut off at the end of the text.
TEST(Reader, SkippingAgreesWithReadingOnDamagedText) {
  const std::string_view pieces[] = {
      "{", "}", "[", "]", ",", ":", " ", "\n", "\"k\"", "\"\\u00e9\"", "\"\\ud83d\"", "\"\\x\"", "\"\x01\"",
      "\"\xFF\"", "null", "nul", "true", "-", "0", "01", "1.", "1e", "-2.5e-3", "1e400", "\\", "\""};
  const std::string document = R"({"a":[1,-2.5e3,{"b":null,"c":"x\n\u00e9"}],"d":true,"e":[[],{}],"f":"\ud83d\ude00"})";
  std::mt19937 random(2024);
  for (int round = 0; round < 2000; ++round) {
    std::string text = document;
    for (unsigned edits = 1 + random() % 3; edits > 0 && !text.empty(); --edits) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text.erase(at, 1 + random() % 4); break;
        case 1: text.insert(at, pieces[random() % std::size(pieces)]); break;
        default: text[at] = static_cast<char>(random() % 256);
      }
    }
    auto read = parse_value(text);
    Reader skipper(text);
    auto skipped = skipper.skip_value();
    Result<void> finished = skipped ? skipper.finish() : Result<void>(skipped.error());
    if (read) {
      EXPECT_TRUE(finished) << text;
      continue;
    }
    const JsonFailure& failure = *read.error().json();
    const std::string_view message = failure.message;
    if (message == "number out of range" || message == "lone leading surrogate in hex escape" ||
        message == "unexpected end of hex escape" || message == "invalid unicode code point" ||
        message == "recursion limit exceeded")
      continue;
    ASSERT_FALSE(finished) << text;
    const JsonFailure& skip_failure = *finished.error().json();
    EXPECT_EQ(skip_failure.line, failure.line) << text;
    EXPECT_EQ(skip_failure.column, failure.column) << text;
    if (message != "trailing comma" && message != "EOF while parsing a value") {
      EXPECT_EQ(skip_failure.message, failure.message) << text;
    }
  }
}

TEST(Reader, NestingLimitCountsEveryLevel) {
  const std::string ok_depth = std::string(127, '[') + std::string(127, ']');
  auto value = parse_value(ok_depth);
  EXPECT_TRUE(value) << value.error().message();
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  auto refused = parse_value(too_deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "recursion limit exceeded at line 1 column 128");

  // A list of maps: the list is one level, each map another.
  Reader reader(R"([{"a":"b"}])");
  auto lists = reader.read_list([](Reader& r) { return r.read_string_map(); });
  ASSERT_TRUE(lists);
  EXPECT_EQ(lists->at(0).at("a"), "b");
}

TEST(Reader, SkippingHasNoNestingLimitAndNoRecursion) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(outcome(deep, skipped), "ok: skipped");
  const std::string million(1'000'000, '[');
  EXPECT_EQ(outcome(million, skipped), "EOF while parsing a list at line 1 column 1000000");
  const std::string objects = [] {
    std::string text;
    for (int i = 0; i < 100'000; ++i) text += "{\"k\":";
    return text;
  }();
  EXPECT_EQ(outcome(objects, skipped), "EOF while parsing a value at line 1 column 500000");

  // Alternating arrays and objects past 300 levels must close in the right order.
  std::string open, close;
  for (int i = 0; i < 300; ++i) open += i % 2 ? "{\"k\":" : "[";
  for (int i = 299; i >= 0; --i) close += i % 2 ? '}' : ']';
  EXPECT_EQ(outcome(open + "1" + close, skipped), "ok: skipped");
  std::string swapped = close;
  std::swap(swapped[0], swapped[1]);  // "]}" where "}]" belongs
  EXPECT_EQ(outcome(open + "1" + swapped, skipped), "expected `,` or `}` at line 1 column 902");
}

TEST(Reader, DeepValueStopsAtTheLimitWithoutDeepRecursion) {
  const std::string million(1'000'000, '[');
  auto value = parse_value(million);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(), "recursion limit exceeded at line 1 column 128");
}

TEST(Reader, NullIsSeenAndConsumedOnlyWhenPresent) {
  Reader reader(R"([null, 5, nil])");
  ASSERT_EQ(reader.peek_non_blank(), '[');
  reader.bump();
  ASSERT_TRUE(reader.next_item(true).value());
  EXPECT_TRUE(reader.read_null().value());
  ASSERT_TRUE(reader.next_item(false).value());
  EXPECT_FALSE(reader.read_null().value());
  EXPECT_EQ(reader.read_u64().value(), 5u);
  ASSERT_TRUE(reader.next_item(false).value());
  auto misspelt = reader.read_null();
  ASSERT_FALSE(misspelt);
  EXPECT_EQ(misspelt.error().message(), "expected ident at line 1 column 12");
  Reader at_end("  ");
  EXPECT_FALSE(at_end.read_null().value());
}

TEST(Reader, ErrorsCarryLineAndColumnSeparately) {
  auto result = parse_value("{\n  \"a\": trux\n}");
  ASSERT_FALSE(result);
  const JsonFailure* failure = result.error().json();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, "expected ident");
  EXPECT_EQ(failure->line, 2u);
  EXPECT_EQ(failure->column, 11u);
}

}  // namespace
}  // namespace zuvek::json
