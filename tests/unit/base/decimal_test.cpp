#include "base/decimal.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

TEST(UnsignedDecimalTest, AcceptsDigitsWithOptionalPlus) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"+5", 5},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_unsigned_decimal(c.text), c.value);
  }
}

}  // namespace
}  // namespace zuvek
