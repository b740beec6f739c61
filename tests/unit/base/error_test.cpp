#include "base/error.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

TEST(Error, DisplayTextOfEachKind) {
  struct Case { Error error; std::string_view display; };
  const Case cases[] = {
      {Error("run `zuvek init` first"), "run `zuvek init` first"},
      {Error(JsonFailure{"missing field `status`", 3, 1}), "missing field `status` at line 3 column 1"},
      {Error(JsonFailure{"unpositioned", 0, 0}), "unpositioned"},
      {Error(OsFailure{2, "NotFound", "No such file or directory"}), "No such file or directory (os error 2)"},
      {Error(CurlFailure{6, "Could not resolve host"}), "https request failed: Could not resolve host"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.display);
    EXPECT_EQ(fmt::format("[{}]", c.error), fmt::format("[{}]", c.display));
  }
}

}  // namespace
}  // namespace zuvek
