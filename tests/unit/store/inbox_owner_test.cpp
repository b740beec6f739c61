/*
 * Exercises the marker file that ties an inbox directory to one mailbox: how it is published, read
 * back, refused and serialised. Binding either creates the marker or returns the record already
 * there, so success does not mean that the caller's own mailbox owns the directory; the returned
 * record has to be compared. Directories holding foreign entries and paths that are links or files
 * are refused. One test forks several processes to show that simultaneous binders end up with a
 * single record.
 */
#include "store/inbox_owner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "store_fixture.h"

namespace zuvek::store {
namespace {

class InboxOwnerTest : public testing::StoreTest {
 protected:
  // Only the paths are set. The directory is left uncreated so that tests can start from a missing
  // inbox.
  void SetUp() override {
    testing::StoreTest::SetUp();
    inbox = at("box");
    marker = at("box/.inbox-owner");
  }
  // The table tests call this once per row, so it relies on create_directories accepting an
  // existing directory and on make_file replacing the old content.
  void write_marker(std::string_view text) {
    ASSERT_TRUE(platform::create_directories(inbox));
    make_file(marker, text);
  }
  std::string inbox;
  std::string marker;
};

// A record in normalised form: schema version 1 and a lower-case address without brackets or
// spaces.
const InboxOwnerRecord kOwner{1, "owner@x.example", 42, "/home/a/.zuvek/identity.json"};

TEST_F(InboxOwnerTest, BindingAMissingDirectoryCreatesItAndPublishesTheWholeRecord) {
  const std::string nested = at("a/b/box");
  const InboxOwnerRecord asked{7, " <Owner@X.Example> ", 42, "/home/a/.zuvek/identity.json"};
  auto governing = bind_inbox_directory(nested, asked);
  ASSERT_TRUE(governing) << governing.error().message();
  EXPECT_EQ(*governing, kOwner);
  const std::string path = platform::join_path(nested, ".inbox-owner");
  EXPECT_EQ(content_of(path),
            "{\n  \"schema_version\": 1,\n  \"email\": \"owner@x.example\",\n  \"mailbox_id\": 42,\n"
            "  \"config_path\": \"/home/a/.zuvek/identity.json\"\n}");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(nested), 0700u);
  EXPECT_EQ(names_in(nested), std::vector<std::string>{".inbox-owner"});  // no temporary marker left
  EXPECT_EQ(read_inbox_owner(nested).value(), kOwner);
}

TEST_F(InboxOwnerTest, AnExistingMarkerGovernsAndNothingIsWritten) {
  write_marker("{\"email\":\"first@x\",\"mailbox_id\":5,\"schema_version\":1}");
  // The caller asks for id 42 while the marker holds id 5; the call still succeeds and hands back
  // the marker's record.
  auto governing = bind_inbox_directory(inbox, kOwner);
  ASSERT_TRUE(governing) << governing.error().message();
  EXPECT_EQ(*governing, (InboxOwnerRecord{1, "first@x", 5, std::nullopt}));
  // A rewrite would show up here, since the serialised form has line breaks and puts
  // schema_version first.
  EXPECT_EQ(content_of(marker), "{\"email\":\"first@x\",\"mailbox_id\":5,\"schema_version\":1}");
}

TEST_F(InboxOwnerTest, OnlyMarkerNamesLeaveADirectoryEmpty) {
  // A directory that does not exist counts as empty, not as an error.
  EXPECT_TRUE(is_inbox_dir_empty(at("missing")).value());
  ASSERT_TRUE(platform::create_directories(inbox));
  // Names that go on after ".inbox-owner.tmp." do not count as content, so leftovers of an
  // interrupted binder do not block a new one. The bare ".inbox-owner.tmp" in the loop below does
  // count.
  make_file(at("box/.inbox-owner.tmp.123.00000000deadbeef"), "{");
  make_file(at("box/.inbox-owner.tmp.lock"), "1");
  EXPECT_TRUE(is_inbox_dir_empty(inbox).value());
  auto governing = bind_inbox_directory(inbox, kOwner);
  ASSERT_TRUE(governing) << governing.error().message();

  for (std::string_view other : {"mail-1-id1.json", ".inbox-owner.tmp", "sub"}) {
    const std::string dir = at(fmt::format("full-{}", other));
    ASSERT_TRUE(platform::create_directories(dir));
    if (other == "sub") {
      ASSERT_TRUE(platform::create_directories(platform::join_path(dir, other)));
    } else {
      make_file(platform::join_path(dir, other), "x");
    }
    EXPECT_FALSE(is_inbox_dir_empty(dir).value()) << other;
    auto refused = bind_inbox_directory(dir, kOwner);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "refusing to bind non-empty inbox directory '" + dir +
                  "' with unknown owner (move existing files out or use an empty directory)");
    // A marker left behind by a refused call would make the next call accept the directory.
    EXPECT_FALSE(platform::path_exists(platform::join_path(dir, ".inbox-owner")));
  }
}

TEST_F(InboxOwnerTest, RacingBindersAllAdoptTheOneMarkerThatWins) {
  // Each child binds its own mailbox; they are released together so that most of them find
  // the marker name taken at the link and must adopt the winner's record.
  constexpr int kBinders = 6;
  // The start pipe holds the children back until the parent closes it; the results pipe carries
  // one fixed-size report from each child.
  int start[2];
  int results[2];
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(results), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kBinders; ++i) {
    // Each child reports through the pipe, because a failed EXPECT in its copy of the process
    // would not reach the parent's results. It leaves by _exit so that it neither runs exit
    // handlers nor goes on into the remaining tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Nothing is written to the start pipe: the read returns at end of file, which needs every
    // copy of the write end closed. That is why the child closes its own copy first.
    if (child == 0) {
      ::close(start[1]);
      char go;
      (void)!::read(start[0], &go, 1);
      // Ids begin at 1, which leaves 0 free to mean failure in a report.
      const auto id = static_cast<std::uint64_t>(i + 1);
      auto governing = bind_inbox_directory(inbox, InboxOwnerRecord{1, fmt::format("m{}@x", id), id, std::nullopt});
      // Two 64-bit values make 16 bytes, well under PIPE_BUF, so reports from different children
      // cannot interleave.
      std::uint64_t report[2] = {id, 0};
      // Address and id must come from the same binder: id 4, for example, has to arrive with m4@x.
      if (governing && governing->email == fmt::format("m{}@x", governing->mailbox_id)) {
        report[1] = governing->mailbox_id;
      }
      (void)!::write(results[1], report, sizeof report);
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  ::close(results[1]);
  // Waiting before reading cannot deadlock, as six reports of 16 bytes are 96 bytes and fit in the
  // pipe.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  std::set<std::uint64_t> governing;
  std::uint64_t report[2];
  int reports = 0;
  // The loop ends at end of file, which is reached only because the parent has closed its own
  // write end and the children have exited.
  while (::read(results[0], report, sizeof report) == static_cast<ssize_t>(sizeof report)) {
    EXPECT_NE(report[1], 0u) << "binder " << report[0] << " failed";
    governing.insert(report[1]);
    ++reports;
  }
  ::close(results[0]);
  EXPECT_EQ(reports, kBinders);
  // One distinct id means that the losers returned the winner's record and not their own.
  ASSERT_EQ(governing.size(), 1u);
  auto marker_record = read_inbox_owner(inbox);
  // Two layers are tested: the outer one says whether the read worked, the inner one whether a
  // marker exists.
  ASSERT_TRUE(marker_record && *marker_record) << (marker_record ? "no marker" : marker_record.error().message());
  EXPECT_EQ((*marker_record)->mailbox_id, *governing.begin());
  EXPECT_EQ(names_in(inbox), std::vector<std::string>{".inbox-owner"});  // every temporary marker removed
}

TEST_F(InboxOwnerTest, InboxPathMustBeARealDirectory) {
  make_file(at("file"), "");
  ASSERT_TRUE(platform::create_directories(at("target")));
  ASSERT_EQ(::symlink(at("target").c_str(), at("link").c_str()), 0);
  for (std::string_view name : {"file", "link"}) {
    const std::string path = at(name);
    const std::string message = "inbox path '" + path + "' must be a regular directory (not a symlink or file)";
    auto bound = bind_inbox_directory(path, kOwner);
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error().message(), message);
    auto empty = is_inbox_dir_empty(path);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), message);
  }
  // Had the link been followed, entries would have appeared in its target.
  EXPECT_TRUE(names_in(at("target")).empty());
}

TEST_F(InboxOwnerTest, RecordOfIdZeroIsNeverWritten) {
  auto bound = bind_inbox_directory(inbox, InboxOwnerRecord{1, "a@x", 0, std::nullopt});
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().message(), "invalid mailbox_id=0 for inbox binding");
  // The id is refused before the directory is created.
  EXPECT_FALSE(platform::path_exists(inbox));

  // For a bad address the test asks only that no entry is left in the inbox, not that the
  // directory is absent.
  auto bad_email = bind_inbox_directory(inbox, InboxOwnerRecord{1, "not an address", 3, std::nullopt});
  ASSERT_FALSE(bad_email);
  EXPECT_EQ(bad_email.error().message(),
            "invalid owner email for inbox binding: invalid local mailbox email address in identity");
  EXPECT_TRUE(names_in(inbox).empty());
}

TEST_F(InboxOwnerTest, MarkersThatReadWell) {
  struct Case { std::string_view text; InboxOwnerRecord record; };
  // A null config_path reads like a missing one, addresses are normalised on reading too, unknown
  // keys are ignored, and an array gives the fields by position with the last one omitted. The
  // four backslashes are two in the JSON and one in the value.
  const Case cases[] = {
      {"{\"schema_version\":1,\"email\":\"a@x\",\"mailbox_id\":3,\"config_path\":null}", {1, "a@x", 3, std::nullopt}},
      {"{\"schema_version\":1,\"email\":\" <A@X.Example> \",\"mailbox_id\":3}", {1, "a@x.example", 3, std::nullopt}},
      {"{\"schema_version\":1,\"email\":\"a@x\",\"mailbox_id\":3,\"config_path\":\"C:\\\\a\",\"extra\":[1]}",
       {1, "a@x", 3, "C:\\a"}},
      {"[1,\"a@x\",3]", {1, "a@x", 3, std::nullopt}},
      {" \n{\"schema_version\":1,\"email\":\"a@x\",\"mailbox_id\":18446744073709551615}\n ",
       {1, "a@x", 18446744073709551615u, std::nullopt}},
  };
  for (const auto& c : cases) {
    write_marker(c.text);
    auto read = read_inbox_owner(inbox);
    ASSERT_TRUE(read) << c.text << ": " << read.error().message();
    EXPECT_EQ(*read, c.record) << c.text;
  }
}

TEST_F(InboxOwnerTest, MarkersThatAreRefused) {
  const std::string corrupted = "corrupted inbox owner marker '" + marker + "': ";
  struct Case { std::string_view text; std::string message; };
  // Columns count from 1. In the missing-field rows, 35 and 16 are the closing braces, where the
  // absence becomes certain; 41 is the end of the second "email" key, so a duplicate is refused
  // before its value is read. An unsupported version has its own message, without the "corrupted"
  // prefix.
  const Case cases[] = {
      {"{\"schema_version\":2,\"email\":\"a@x\",\"mailbox_id\":3}",
       "unsupported inbox owner marker schema_version=2 at '" + marker + "'"},
      {"{\"schema_version\":1,\"email\":\"a@x\",\"mailbox_id\":0}", corrupted + "mailbox_id must be non-zero"},
      {"{\"schema_version\":1,\"email\":\"a@@x\",\"mailbox_id\":3}",
       corrupted + "invalid local mailbox email address in identity"},
      {"{\"schema_version\":1,\"email\":\"  \",\"mailbox_id\":3}",
       corrupted + "missing local mailbox email address in identity"},
      {"{\"schema_version\":1,\"mailbox_id\":3}", corrupted + "missing field `email` at line 1 column 35"},
      {"{\"mailbox_id\":3}", corrupted + "missing field `schema_version` at line 1 column 16"},
      {"{\"schema_version\":1,\"email\":\"a@x\",\"email\":\"b@x\",\"mailbox_id\":3}",
       corrupted + "duplicate field `email` at line 1 column 41"},
      {"\xFF", "failed to read inbox owner marker '" + marker + "': stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    write_marker(c.text);
    auto read = read_inbox_owner(inbox);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message(), c.message);
  }
}

TEST_F(InboxOwnerTest, MarkerMustBeARegularFile) {
  // This creates the inbox as well, being the parent, and puts a directory where the marker file
  // belongs.
  ASSERT_TRUE(platform::create_directories(marker));
  const std::string invalid =
      "invalid inbox owner marker '" + marker + "': must be a regular file (not a symlink or directory)";
  EXPECT_EQ(read_inbox_owner(inbox).error().message(), invalid);
  ASSERT_TRUE(platform::remove_directory(marker));

  // The link's target holds a good record, so only the link itself can cause the refusal.
  make_file(at("real-marker"), "{\"schema_version\":1,\"email\":\"a@x\",\"mailbox_id\":3}");
  ASSERT_EQ(::symlink(at("real-marker").c_str(), marker.c_str()), 0);
  EXPECT_EQ(read_inbox_owner(inbox).error().message(), invalid);
  ASSERT_TRUE(platform::remove_file(marker));

  // A FIFO is read without blocking and refused.
  ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
  // The FIFO gets the read-failure message, not the "must be a regular file" one used for
  // directories and links.
  auto fifo = read_inbox_owner(inbox);
  ASSERT_FALSE(fifo);
  EXPECT_TRUE(fifo.error().message().starts_with("failed to read inbox owner marker '" + marker + "': "))
      << fifo.error().message();
}

TEST_F(InboxOwnerTest, SerialisedRecordLeavesOutAnAbsentConfigPath) {
  // An absent path drops the key instead of writing null, and the text has no final newline.
  EXPECT_EQ(serialize_inbox_owner({1, "a@x", 3, std::nullopt}),
            "{\n  \"schema_version\": 1,\n  \"email\": \"a@x\",\n  \"mailbox_id\": 3\n}");
}

}  // namespace
}  // namespace zuvek::store
