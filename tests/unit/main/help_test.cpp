#include "main/help.h"

#include <sstream>

#include <gtest/gtest.h>

namespace zuvek::cli {
namespace {

TEST(EarlyAnswer, OnlyWordOneAndTwoAreLookedAt) {
  struct Case { std::vector<std::string> words; EarlyAnswer answer; };
  const Case cases[] = {
      {{"zuvek"}, EarlyAnswer::Help},
      {{"zuvek", "--version", "--help"}, EarlyAnswer::Version},
      {{"zuvek", "-V"}, EarlyAnswer::Version},
      {{"zuvek", "version", "x"}, EarlyAnswer::Version},
      {{"zuvek", "status", "--help"}, EarlyAnswer::Help},
      {{"zuvek", "send", "help"}, EarlyAnswer::Help},
      {{"zuvek", "-h"}, EarlyAnswer::Help},
      {{"zuvek", "send", "--to", "x", "--help"}, EarlyAnswer::None},
      {{"zuvek", "status", "--version"}, EarlyAnswer::None},
      {{"zuvek", "HELP"}, EarlyAnswer::None},
      {{"zuvek", "Version"}, EarlyAnswer::None},
  };
  for (const auto& c : cases) EXPECT_EQ(early_answer(c.words), c.answer) << testing::PrintToString(c.words);
}

TEST(HelpText, ThirtyOneUsageLinesWithTheBindingColumn) {
  const std::string text = help_text();
  ASSERT_TRUE(text.starts_with("zuvek v0.10.5-beta \xE2\x80\x94 Command-Line Email Client for AI Agents\n"));
  ASSERT_TRUE(text.ends_with("ZUVEK_SUBJECT_TRUNCATED\n"));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 31u);
  for (std::size_t n : {15u, 21u, 26u}) EXPECT_EQ(lines[n - 1], "") << n;
  // Lines 17 to 20 start their description in the 47th character.
  for (std::size_t n = 17; n <= 20; ++n) {
    const std::string& line = lines[n - 1];
    ASSERT_GT(line.size(), 46u) << n;
    EXPECT_EQ(line.substr(43, 3), "   ") << n;
    EXPECT_NE(line[46], ' ') << n;
  }
  EXPECT_EQ(lines[11],
            "  zuvek allow [--config <path>] [--identity <email|local_part>] add | rm | set <@example.com> "
            "<agent@example.com> <@team>");
  EXPECT_EQ(version_line(), "zuvek 0.10.5-beta\n");
}

}  // namespace
}  // namespace zuvek::cli
