/*
 * Checks how error_text_from_body turns the body of an error reply into one line of text.
 */
#include "client/error_text.h"

#include <gtest/gtest.h>

namespace zuvek::client {
namespace {

TEST(ErrorText, ReasonFromTheBody) {
  // 300 characters in 301 bytes, so a cut by bytes would end one character early.
  const std::string long_error = "\xC3\xA9" + std::string(299, 'e');
  struct Case { std::string body; std::string text; };
  // A string under "error" is preferred, otherwise the trimmed body is used. Each line-break
  // character becomes one blank, so "\r\n" gives two.
  const Case cases[] = {
      {R"({"error":"first\nsecond"})", "first second"},
      {R"({"error":"a\r\nb"})", "a  b"},
      {R"({"error":5})", R"({"error":5})"},
      {R"(  {"detail":"x"}  )", R"({"detail":"x"})"},
      {"   ", "empty error body"},
      {"", "empty error body"},
      {R"({"error":"  "})", "empty error body"},
      {"plain\ntext", "plain text"},
      {"[\"error\"]", "[\"error\"]"},
      {R"({"error":")" + long_error + R"("})", long_error.substr(0, 201)},  // 200 characters, the first of two bytes
  };
  for (const auto& c : cases) EXPECT_EQ(error_text_from_body(c.body), c.text) << c.body;
}

}  // namespace
}  // namespace zuvek::client
