/*
 * Checks how a mail is stored as one file in an inbox directory, named after its two numbers. The
 * plain name is tried first; if it is taken by the same bytes the store succeeds without a new
 * file, and if it is taken by anything else the mail goes to a name with a random-looking suffix.
 * The cases also check that existing files survive and that a failed write leaves nothing behind.
 */
#include "store/mail_file.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "store_fixture.h"

namespace zuvek::store {
namespace {

using MailFileTest = testing::StoreTest;

constexpr std::string_view kContent = "{\n  \"from\": \"a@x\",\n  \"text\": \"hello\"\n}";

// The whole name must match: the stem, a dash, exactly eight lowercase hex digits and .json. The
// stem goes into the pattern unescaped, so it must not contain regex metacharacters.
bool is_suffixed(const std::string& name, std::string_view plain_stem) {
  return std::regex_match(name, std::regex(std::string(plain_stem) + "-[0-9a-f]{8}\\.json"));
}

TEST_F(MailFileTest, NewInboxIsCreatedAndTheFileHoldsTheBytesExactly) {
  // None of the three levels exists yet. The parents made on the way must be as private as the
  // inbox itself, hence the mode check on deep as well.
  const std::string inbox = at("deep/er/inbox");
  auto name = store_mail_file(inbox, 1700000000123, 42, kContent);
  ASSERT_TRUE(name) << name.error().message();
  EXPECT_EQ(*name, "mail-1700000000123-id42.json");
  EXPECT_EQ(content_of(platform::join_path(inbox, *name)), kContent);
  EXPECT_EQ(mode_of(platform::join_path(inbox, *name)), 0600u);
  EXPECT_EQ(mode_of(inbox), 0700u);
  EXPECT_EQ(mode_of(at("deep")), 0700u);
}

TEST_F(MailFileTest, NamesUseBothNumbersInFullDecimal) {
  // 18446744073709551615 is the largest 64-bit unsigned value; passing through a signed type would
  // print it as -1.
  EXPECT_EQ(mail_file_name(0, 18446744073709551615u), "mail-0-id18446744073709551615.json");
  auto name = store_mail_file(dir_->path(), 0, 18446744073709551615u, "x");
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "mail-0-id18446744073709551615.json");
}

// Storing the same mail twice is harmless: the second call finds equal bytes at the plain name and
// returns that name.
TEST_F(MailFileTest, SameMessageAgainIsTheStoredFile) {
  ASSERT_TRUE(store_mail_file(dir_->path(), 5, 6, kContent));
  auto again = store_mail_file(dir_->path(), 5, 6, kContent);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, "mail-5-id6.json");
  EXPECT_EQ(names_in(dir_->path()), std::vector<std::string>{"mail-5-id6.json"});
}

TEST_F(MailFileTest, OtherContentUnderATakenNameGetsASuffixedNameAndNothingIsOverwritten) {
  ASSERT_TRUE(store_mail_file(dir_->path(), 5, 6, "first"));
  auto second = store_mail_file(dir_->path(), 5, 6, "second");
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_TRUE(is_suffixed(*second, "mail-5-id6")) << *second;
  // Suffixed files are never compared: the same content again gets yet another name.
  auto third = store_mail_file(dir_->path(), 5, 6, "second");
  ASSERT_TRUE(third);
  EXPECT_TRUE(is_suffixed(*third, "mail-5-id6")) << *third;
  EXPECT_NE(*second, *third);
  EXPECT_EQ(content_of(at("mail-5-id6.json")), "first");
  EXPECT_EQ(content_of(at(*second)), "second");
  EXPECT_EQ(content_of(at(*third)), "second");
  EXPECT_EQ(names_in(dir_->path()).size(), 3u);
}

TEST_F(MailFileTest, WhatCannotBeReadAtThePlainNameCountsAsOtherContent) {
  // A link to identical bytes, a FIFO (which must not hang the store) and a directory.
  make_file(at("elsewhere.json"), kContent);
  // Following this link would find equal bytes and wrongly report the plain name as the stored
  // mail. The suffixed name expected below shows that the link is not taken for the file.
  ASSERT_EQ(::symlink(at("elsewhere.json").c_str(), at("mail-1-id1.json").c_str()), 0);
  ASSERT_EQ(::mkfifo(at("mail-1-id2.json").c_str(), 0600), 0);
  ASSERT_TRUE(platform::create_directories(at("mail-1-id3.json")));
  for (std::string_view stem : {"mail-1-id1", "mail-1-id2", "mail-1-id3"}) {
    // The id is the last character of the stem, so "mail-1-id2" gives 2. This works for
    // single-digit ids only.
    const std::uint64_t id = static_cast<std::uint64_t>(stem.back() - '0');
    auto name = store_mail_file(dir_->path(), 1, id, kContent);
    ASSERT_TRUE(name) << stem << ": " << name.error().message();
    EXPECT_TRUE(is_suffixed(*name, stem)) << *name;
    EXPECT_EQ(content_of(at(*name)), kContent);
  }
  EXPECT_TRUE(platform::is_symlink(at("mail-1-id1.json")));
  EXPECT_EQ(content_of(at("elsewhere.json")), kContent);
}

TEST_F(MailFileTest, FailedWriteIsReportedAndLeavesNoFileBehind) {
  {
    // The inner scope limits the lifetime of this object, so the retry further down runs after it
    // has been destroyed.
    testing::NoRoomToWrite full;
    auto failed = store_mail_file(dir_->path(), 8, 9, kContent);
    ASSERT_FALSE(failed);
    ASSERT_NE(failed.error().os(), nullptr) << failed.error().message();
    EXPECT_EQ(failed.error().os()->kind, "FileTooLarge");
  }
  // Neither a partial mail file nor the temporary one: the next store takes the plain name.
  EXPECT_TRUE(std::filesystem::is_empty(dir_->path()));
  auto retried = store_mail_file(dir_->path(), 8, 9, kContent);
  ASSERT_TRUE(retried) << retried.error().message();
  EXPECT_EQ(*retried, "mail-8-id9.json");
  EXPECT_EQ(content_of(at(*retried)), kContent);
}

TEST_F(MailFileTest, InboxThatIsAFileFailsWithTheSystemError) {
  make_file(at("inbox"), "");
  auto name = store_mail_file(at("inbox"), 1, 1, kContent);
  ASSERT_FALSE(name);
  // A non-null os() means that the error carries the system's own failure.
  EXPECT_NE(name.error().os(), nullptr) << name.error().message();
}

}  // namespace
}  // namespace zuvek::store
