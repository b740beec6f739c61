/*
 * Checks the three steps an API key passes: its masked hint, the check of its text, and the choice
 * of its source from the command line. The key text is wiped-type SecretString only in the middle
 * step; the hint works on plain text.
 */
#include "account/api_key.h"

#include <gtest/gtest.h>

namespace zuvek::account {
namespace {

// Up to 16 bytes only the placeholder is shown; from 17 on, the first 13 and last 4 bytes are. In
// the last case the cuts at bytes 13 and 22 of 26 both fall inside a two-byte character, so the
// head shrinks to 12 bytes and the tail to 3.
TEST(ApiKey, HintShowsHeadAndTailOrThePlaceholder) {
  const std::string key = "zuvek_ak_" + std::string(44, 'x') + "WXYZ";
  struct Case {
    std::string text;
    std::string hint;
  };
  const Case cases[] = {
      {key, "zuvek_ak_xxxx...WXYZ"},
      {"  " + key + "\r\n", "zuvek_ak_xxxx...WXYZ"},
      {"0123456789abcdef", "zuvek_ak_..."},
      {"0123456789abcdefg", "0123456789abc...defg"},
      {"", "zuvek_ak_..."},
      // A hand-edited file: the cut points move to character boundaries.
      {"0123456789ab\xC3\xA9xxxxxxx\xC3\xA9yyy", "0123456789ab...yyy"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_api_key(c.text), c.hint) << testing::PrintToString(c.text);
}

// Whitespace is removed at the ends only; a space or tab inside makes the key invalid. The caller
// supplies both messages.
TEST(ApiKey, KeyTextIsTrimmedAndMustBePrintableAscii) {
  struct Case {
    std::string text;
    std::optional<std::string> key;  // none: refused with the message below
    std::string message;
  };
  const Case cases[] = {
      {"\n\n  zuvek_ak_abc\r\n\n", "zuvek_ak_abc", ""},
      {" \t\r\n", std::nullopt, "empty"},
      {"", std::nullopt, "empty"},
      {"zuvek ak", std::nullopt, "invalid"},
      {"zuvek\tak", std::nullopt, "invalid"},
      {"zuvek_\xC3\xA9", std::nullopt, "invalid"},
      {"zuvek\x7f", std::nullopt, "invalid"},
  };
  for (const Case& c : cases) {
    auto got = check_key_text(SecretString(c.text), "empty", "invalid");
    ASSERT_EQ(got.has_value(), c.key.has_value()) << testing::PrintToString(c.text);
    if (c.key) {
      EXPECT_EQ(got->view(), *c.key);
    } else {
      EXPECT_EQ(got.error().message(), c.message);
    }
  }
}

// The paths do not exist, so a read attempted too early would show up as the read error of the
// last case. The first case breaks both rules and shows that the file and stdin clash is reported
// first.
TEST(ApiKey, AnonAndSourceConflictsAreRefusedBeforeAnythingIsRead) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  const Case cases[] = {
      {{"zuvek", "init", "--anon", "--api-key-file", "/nonexistent", "--api-key-stdin"},
       "cannot combine --api-key-file with --api-key-stdin"},
      {{"zuvek", "init", "--anon", "--api-key-stdin"}, "cannot combine --anon with --api-key-file or --api-key-stdin"},
      {{"zuvek", "init", "--api-key-file", "/nonexistent", "--api-key-stdin"},
       "cannot combine --api-key-file with --api-key-stdin"},
      {{"zuvek", "init", "--api-key-file", "/nonexistent/key"},
       "failed to read --api-key-file '/nonexistent/key': No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    auto got = resolve_account_api_key(c.words, true, std::nullopt);
    ASSERT_FALSE(got) << c.message;
    EXPECT_EQ(got.error().message(), c.message);
  }
  // Choosing no key is a success holding an empty optional, distinct from an error.
  const std::vector<std::string> anon{"zuvek", "init", "--anon"};
  auto none = resolve_account_api_key(anon, true, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace zuvek::account
