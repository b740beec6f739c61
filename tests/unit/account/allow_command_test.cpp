/*
 * Checks the handling of allow-list entries: words are normalised into entries, listed entries are
 * removed, a domain suffix is derived from an address, and the entries are written as a JSON body.
 */
#include "account/allow_command.h"

#include <gtest/gtest.h>

namespace zuvek::account {
namespace {

using Words = std::vector<std::string>;

// Entries are trimmed, lowered and kept once, at their first place. A word starting with "--"
// takes the next word with it, so "@looks.like.entry" goes as the value of "--server".
TEST(AllowEntries, NormalisingDropsOptionPairsBlanksAndRepeats) {
  struct Case {
    Words words;
    Words entries;
  };
  const Case cases[] = {
      {{"@Example.COM", "  @example.com ", "@EXAMPLE.com"}, {"@example.com"}},
      {{"--server", "@looks.like.entry", "@kept.example"}, {"@kept.example"}},
      {{"-", "--", "x"}, {"-"}},  // "--" drops the word after it
      {{"   ", "", "B@X.Example", "b@x.example"}, {"b@x.example"}},
      {{"\xC3\x89@x"}, {"\xC3\x89@x"}},  // only ASCII letters are lowered
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_allow_entries(c.words), c.entries) << testing::PrintToString(c.words);
}

// Both copies of "@b.example" go, "@A.example" stays because case is not folded here, and an entry
// that is not in the list is ignored.
TEST(AllowEntries, RemovalComparesByteForByteAndKeepsOrder) {
  Words list{"@A.example", "@b.example", "@c.example", "@b.example"};
  remove_listed_entries(list, {"@a.example", "@b.example", "@missing"});
  EXPECT_EQ(list, (Words{"@A.example", "@c.example"}));
}

// The last '@' starts the suffix.
TEST(AllowEntries, OwnDomainEntryFallsBackToTheDefaultDomain) {
  EXPECT_EQ(domain_suffix_of(std::string("a@b@c.example")), "@c.example");
  EXPECT_EQ(domain_suffix_of(std::string("nobody")), std::nullopt);
  EXPECT_EQ(domain_suffix_of(std::nullopt), std::nullopt);
  EXPECT_EQ(mail_domain_suffix_or_default(std::nullopt), "@mail.zuvek.example");
  EXPECT_EQ(mail_domain_suffix_or_default(std::string("@x")), "@x");
}

TEST(AllowEntries, BodyIsCompact) {
  EXPECT_EQ(allow_entries_body({}), R"({"entries":[]})");
  EXPECT_EQ(allow_entries_body({"@team", "a\"b"}), R"({"entries":["@team","a\"b"]})");
}

}  // namespace
}  // namespace zuvek::account
