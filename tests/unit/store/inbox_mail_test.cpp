/*
 * Checks how mail files in an inbox directory are validated, listed and loaded, using real files,
 * links and FIFOs created under the fixture's root. Validation takes the inbox path plus the
 * spelling of it to quote in errors. Loading resolves the inbox itself first and then applies the
 * same containment rule, while listing drops whatever is not a genuine mail file instead of
 * reporting it. Most failures are compared as whole messages, so both the wording and the order of
 * the checks are fixed here.
 */
#include "store/inbox_mail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store_fixture.h"

namespace zuvek::store {
namespace {

// Only the time varies, because the listing is ordered by it. Doubled braces are how fmt writes a
// literal brace, so payload_text(17) yields a plain JSON object with received_at_ms 17.
std::string payload_text(std::uint64_t received_at_ms) {
  return fmt::format(
      "{{\n  \"from\": \"a@x.example\",\n  \"to\": \"b@x.example\",\n  \"subject\": \"s\",\n  \"text\": \"t\",\n"
      "  \"received_at_ms\": {}\n}}",
      received_at_ms);
}

class InboxMailTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    testing::StoreTest::SetUp();
    inbox = at("box");
    ASSERT_TRUE(platform::create_directories(inbox));
  }
  std::string in_box(std::string_view name) const { return platform::join_path(inbox, name); }
  // The target need not exist, which lets a test build a dangling link. The return type is void
  // because ASSERT_ macros leave the function with a bare return.
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
  }
  // Keeps the order in which the entries come back, so comparing the result also checks the
  // sorting.
  std::vector<std::string> listed_names() const {
    std::vector<std::string> names;
    for (const InboxMailEntry& entry : list_mail_files(inbox)) names.push_back(entry.file_name);
    return names;
  }
  std::string inbox;
};

TEST_F(InboxMailTest, GenuineMailFileIsReadWhole) {
  make_file(in_box("mail-17-id3.json"), payload_text(17));
  // The second argument is only the spelling for messages: "box-as-given" names no directory here,
  // and the file is still accepted.
  auto entry = validate_mail_file(inbox, "box-as-given", in_box("mail-17-id3.json"));
  ASSERT_TRUE(entry) << entry.error().message();
  EXPECT_EQ(entry->file_name, "mail-17-id3.json");
  EXPECT_EQ(entry->payload.received_at_ms, 17u);
  EXPECT_EQ(entry->payload.from, "a@x.example");

  // The bare prefix and suffix are a valid name.
  make_file(in_box("mail-.json"), payload_text(1));
  EXPECT_TRUE(validate_mail_file(inbox, inbox, in_box("mail-.json")));
  // A path through "." components is the same file of the inbox.
  EXPECT_TRUE(validate_mail_file(inbox, inbox, at("box/./mail-17-id3.json")));
}

TEST_F(InboxMailTest, PathsThatNameNoGenuineMailFileOfThisInbox) {
  make_file(in_box("mail-1-id1.json"), payload_text(1));
  // This file and sub/mail-2-id2.json have valid names and payloads, so only their place can get
  // them refused.
  make_file(at("mail-outside.json"), payload_text(1));
  ASSERT_TRUE(platform::create_directories(in_box("sub")));
  make_file(in_box("sub/mail-2-id2.json"), payload_text(2));
  ASSERT_TRUE(platform::create_directories(in_box("mail-dir.json")));
  ASSERT_EQ(::mkfifo(in_box("mail-fifo.json").c_str(), 0600), 0);
  link(in_box("mail-1-id1.json"), in_box("mail-link.json"));
  link(at("mail-outside.json"), in_box("mail-out-link.json"));
  // symlink() succeeds although gone.json does not exist. The link itself can be inspected but not
  // resolved, hence a different message from that of missing.json.
  link(in_box("gone.json"), in_box("mail-dangling.json"));
  make_file(in_box("note.json"), payload_text(1));
  make_file(in_box("Mail-1.json"), payload_text(1));
  make_file(in_box("mail-1.txt"), payload_text(1));
  // The byte 0xFF occurs in no UTF-8 text. The name is valid and the file is regular, so the
  // failure comes at the read.
  make_file(in_box("mail-bytes.json"), "{\"from\": \"\xFF\"}");

  const std::string outside_suffix = "' is outside inbox directory 'given' (pass matching --inbox-dir or set ZUVEK_INBOX_DIR)";
  struct Case { std::string path; std::string message; };
  // The rows pin which check speaks first. mail-out-link.json is both a link and outside, and is
  // reported as outside, so containment is decided before links are refused; mail-link.json
  // resolves to a file inside and gets the symlink message.
  const Case cases[] = {
      {in_box("missing.json"),
       "failed to inspect message file '" + in_box("missing.json") + "': No such file or directory (os error 2)"},
      {in_box("mail-dangling.json"),
       "failed to resolve message file '" + in_box("mail-dangling.json") + "': No such file or directory (os error 2)"},
      {in_box("mail-dir.json"), "message file '" + in_box("mail-dir.json") + "' is not a regular file"},
      {in_box("mail-fifo.json"), "message file '" + in_box("mail-fifo.json") + "' is not a regular file"},
      {at("mail-outside.json"), "message file '" + at("mail-outside.json") + outside_suffix},
      {in_box("sub/mail-2-id2.json"), "message file '" + in_box("sub/mail-2-id2.json") + outside_suffix},
      {in_box("mail-out-link.json"), "message file '" + in_box("mail-out-link.json") + outside_suffix},
      {in_box("mail-link.json"),
       "message file '" + in_box("mail-link.json") + "' must be a regular file (symlinks are not allowed)"},
      {in_box("note.json"), "message file '" + in_box("note.json") + "' is not a valid inbox mail file"},
      {in_box("Mail-1.json"), "message file '" + in_box("Mail-1.json") + "' is not a valid inbox mail file"},
      {in_box("mail-1.txt"), "message file '" + in_box("mail-1.txt") + "' is not a valid inbox mail file"},
      {in_box("mail-bytes.json"),
       "failed to read message file '" + in_box("mail-bytes.json") + "': stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto entry = validate_mail_file(inbox, "given", c.path);
    ASSERT_FALSE(entry) << c.path;
    EXPECT_EQ(entry.error().message(), c.message);
  }
}

TEST_F(InboxMailTest, PayloadThatDoesNotReadNamesTheResolvedPath) {
  // Well-formed JSON, but "from" holds a number where the payload has text.
  make_file(in_box("mail-bad.json"), "{\"from\": 1}");
  // The path goes in with a "." component, and the error is expected to quote it without one.
  auto entry = validate_mail_file(inbox, inbox, at("box/./mail-bad.json"));
  ASSERT_FALSE(entry);
  const std::string prefix = "invalid message JSON in '" + in_box("mail-bad.json") + "': ";
  EXPECT_TRUE(entry.error().message().starts_with(prefix)) << entry.error().message();
  EXPECT_NE(entry.error().message().find(" at line 1 column "), std::string::npos) << entry.error().message();
}

TEST_F(InboxMailTest, ListingIsNewestFirstAndSkipsEverythingThatIsNotAGenuineMailFile) {
  // Times 5, 9, 5 and the 64-bit maximum give the order mail-0, mail-2, mail-1, mail-3: descending
  // by time, with the tie at 5 settled by ascending name.
  make_file(in_box("mail-1-id1.json"), payload_text(5));
  make_file(in_box("mail-2-id2.json"), payload_text(9));
  make_file(in_box("mail-3-id3.json"), payload_text(5));
  // Treated as a signed number, this time would be -1 and sort last.
  make_file(in_box("mail-0-id0.json"), payload_text(18446744073709551615u));  // sorts first by name, newest by time
  make_file(in_box("mail-bad.json"), "{");
  // A time of 99 would put this file or MAIL-5.json right after mail-0 if the suffix or the letter
  // case of the prefix were ignored.
  make_file(in_box("mail-4.txt"), payload_text(99));
  make_file(in_box("MAIL-5.json"), payload_text(99));
  make_file(in_box(".inbox-owner"), "{\"schema_version\":1,\"email\":\"a@x\",\"mailbox_id\":3}");
  ASSERT_TRUE(platform::create_directories(in_box("mail-6-id6.json")));
  ASSERT_EQ(::mkfifo(in_box("mail-7-id7.json").c_str(), 0600), 0);
  // The target is a genuine mail file, so following the link would list the same message twice.
  link(in_box("mail-2-id2.json"), in_box("mail-8-id8.json"));
  EXPECT_EQ(listed_names(),
            (std::vector<std::string>{"mail-0-id0.json", "mail-2-id2.json", "mail-1-id1.json", "mail-3-id3.json"}));
}

TEST_F(InboxMailTest, ListingThroughALinkedInboxReadsTheRealDirectory) {
  make_file(in_box("mail-1-id1.json"), payload_text(1));
  link(inbox, at("alias"));
  // The inbox path itself may be a link, unlike entries inside the inbox, where links are skipped.
  const auto entries = list_mail_files(at("alias"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].file_name, "mail-1-id1.json");
}

TEST_F(InboxMailTest, MissingInbox) {
  // A missing inbox is an empty result for the listing but an error for loading.
  EXPECT_TRUE(list_mail_files(at("nowhere")).empty());
  auto loaded = load_mail_file_in_inbox(at("nowhere"), at("nowhere/mail-1-id1.json"));
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(),
            "inbox directory '" + at("nowhere") + "' is missing or unreadable: No such file or directory (os error 2)");
}

TEST_F(InboxMailTest, LoadingResolvesTheInboxFirst) {
  make_file(in_box("mail-1-id1.json"), payload_text(4));
  link(inbox, at("alias"));
  auto loaded = load_mail_file_in_inbox(at("alias"), in_box("mail-1-id1.json"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->payload.received_at_ms, 4u);
  // at(".") is the parent of the inbox, so the file lies below it but not directly in it, which
  // counts as outside. The message quotes the directory as it was passed.
  auto outside = load_mail_file_in_inbox(at("."), in_box("mail-1-id1.json"));
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "message file '" + in_box("mail-1-id1.json") + "' is outside inbox directory '" +
                                           at(".") + "' (pass matching --inbox-dir or set ZUVEK_INBOX_DIR)");
}

}  // namespace
}  // namespace zuvek::store
