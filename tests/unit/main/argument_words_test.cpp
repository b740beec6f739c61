#include "main/argument_words.h"

#include <gtest/gtest.h>

namespace zuvek::cli {
namespace {

TEST(ArgumentWords, EveryWordAfterTheProgramPathMustBeText) {
  const char* good[] = {"/opt/caf\xFF/zuvek", "send", "--subject", "caf\xC3\xA9", ""};
  const auto words = argument_words(5, good);
  EXPECT_EQ(words, (std::vector<std::string>{"/opt/caf\xEF\xBF\xBD/zuvek", "send", "--subject", "caf\xC3\xA9", ""}));
  EXPECT_TRUE(check_argument_words(words));

  const char* bad[] = {"zuvek", "status", "--config", "a\xFF", "\xC3"};
  auto refused = check_argument_words(argument_words(5, bad));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "command-line argument 3 is not valid UTF-8");

  // Without even a program name the run still has word 0, so it answers with help.
  EXPECT_EQ(argument_words(0, nullptr), std::vector<std::string>{""});
}

}  // namespace
}  // namespace zuvek::cli
