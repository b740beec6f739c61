#include "main/argument_words.h"

#include <gtest/gtest.h>

namespace zuvek::cli {
namespace {

TEST(ArgumentWords, EveryWordMustBeText) {
  const char* good[] = {"zuvek", "send", "--subject", "caf\xC3\xA9", ""};
  auto words = argument_words(5, good);
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, (std::vector<std::string>{"zuvek", "send", "--subject", "caf\xC3\xA9", ""}));

  const char* bad[] = {"zuvek", "status", "--config", "a\xFF", "\xC3"};
  auto refused = argument_words(5, bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "command-line argument 3 is not valid UTF-8");

  // Without even a program name the run still has word 0, so it answers with help.
  auto none = argument_words(0, nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->size(), 1u);
}

}  // namespace
}  // namespace zuvek::cli
