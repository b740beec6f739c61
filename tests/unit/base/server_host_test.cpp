#include "base/server_host.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

TEST(ServerHostTest, UnsetUntilStoredThenCopiesOfTheLastValue) {
  EXPECT_EQ(get_server_host(), std::nullopt);
  set_server_host("localhost");
  EXPECT_EQ(get_server_host(), "localhost");
  std::optional<std::string> handed_out = get_server_host();
  set_server_host("");
  EXPECT_EQ(get_server_host(), "");  // empty is a value, not absence
  EXPECT_EQ(handed_out, "localhost");
}

}  // namespace
}  // namespace zuvek
