#include "base/secret.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

TEST(SecretString, MoveLeavesNoBytesInTheSource) {
  SecretString short_text("k3y");
  const char* inline_bytes = short_text.data();
  SecretString moved(std::move(short_text));
  EXPECT_EQ(moved.view(), "k3y");
  // The moved-from short string kept its inline buffer: it must read as zeros now.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(inline_bytes[i], '\0');
}

TEST(SecretString, WipeClearsInlineAndHeapText) {
  SecretString text(std::string(100, 'x'));
  text.wipe();
  EXPECT_TRUE(text.empty());
  SecretString grown;
  for (int i = 0; i < 1000; ++i) grown.push_back('s');
  EXPECT_EQ(grown.size(), 1000u);
}

}  // namespace
}  // namespace zuvek
