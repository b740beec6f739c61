/*
 * Tests the rules that decide whether the selected identity may use an inbox directory. A marker
 * in the directory decides first; without one, a directory named "inbox" beside an identity.json
 * belongs to that identity, and other directories are free while empty and refused otherwise.
 * Binding applies these rules and writes a marker for a ready identity when the directory is
 * unbound, while publishing copes with a marker that another binder put there first. The selected
 * identity is passed in as a state, whereas the sibling identity is read from disk.
 */
#include "store/inbox_ownership.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "store/inbox_owner.h"
#include "store_fixture.h"

namespace zuvek::store {
namespace {

using State = IdentityFileState;

// The UTF-8 bytes of U+2014, as they occur in the messages.
constexpr std::string_view kEmDash = "\xE2\x80\x94";

class InboxOwnershipTest : public testing::StoreTest {
 protected:
  // An identity.json at path: "ready" (a@x.example, id 7), "other" (b@x.example, id 8),
  // "pending" or "broken".
  void write_identity(const std::string& path, std::string_view kind) {
    std::string text = "{\"prefix\":\"a\",\"privkey_hex\":\"k\",\"pubkey_hex\":\"p\",\"key_id\":null";
    if (kind == "ready") text += ",\"id\":7,\"email\":\"A@X.example\",\"token\":\"t\"";
    if (kind == "other") text += ",\"id\":8,\"email\":\"b@x.example\",\"token\":\"t\"";
    if (kind == "pending") text += ",\"ticket\":\"t-1\"";
    text += "}";
    // Replaces the whole text, closing brace included, with an unfinished object that cannot be
    // parsed.
    if (kind == "broken") text = "{";
    // The path must have a parent directory, which is created if needed.
    ASSERT_TRUE(platform::create_directories(*platform::parent_path(path)));
    make_file(path, text);
  }
  // The same mailboxes as write_identity produces, already normalised. They are handed over as the
  // selected identity, so the config path passed along need not exist on disk.
  const State ready = State::ready("a@x.example", 7);
  const State other = State::ready("b@x.example", 8);
};

TEST_F(InboxOwnershipTest, MailboxStatesInWords) {
  EXPECT_EQ(describe_mailbox_state(State::missing()), "missing config");
  // The reason given to unreadable() does not appear in the words.
  EXPECT_EQ(describe_mailbox_state(State::unreadable("why")), "unreadable/corrupted mailbox");
  EXPECT_EQ(describe_mailbox_state(State::pending()), "pending/unclaimed mailbox");
  EXPECT_EQ(describe_mailbox_state(ready), "'a@x.example'");
}

TEST_F(InboxOwnershipTest, EmptyDirectoryIsBoundOnceAndThenBoundToThatMailboxOnly) {
  const std::string inbox = at("shared/box");
  const std::string config = at("cfg/identity.json");
  // The directory does not exist yet, which counts as unbound and is no error.
  EXPECT_EQ(check_inbox_ownership(inbox, config, ConfigSource::Flag, ready).value(), InboxOwnership::Unbound);
  ASSERT_TRUE(bind_inbox_owner(inbox, config, ConfigSource::Flag, ready));
  EXPECT_EQ(read_inbox_owner(inbox).value(), (InboxOwnerRecord{1, "a@x.example", 7, config}));

  // Binding again for the same mailbox has to succeed and leave the marker's bytes as they were.
  const std::string before = content_of(at("shared/box/.inbox-owner"));
  EXPECT_TRUE(bind_inbox_owner(inbox, config, ConfigSource::Flag, ready));
  EXPECT_EQ(check_inbox_ownership(inbox, config, ConfigSource::Flag, ready).value(), InboxOwnership::Bound);
  EXPECT_EQ(content_of(at("shared/box/.inbox-owner")), before);

  const std::string other_config = at("other/identity.json");
  // The part of the message shared by all rows; only the description of the selected state is
  // appended.
  const std::string conflict = "inbox ownership conflict: '" + inbox +
                               "' is bound ('.inbox-owner') to 'a@x.example' (mailbox_id=7), whereas selected config '" +
                               other_config + "' (source=env) is ";
  struct Case { State state; std::string words; };
  // The second row has the right address but id 8 where the marker has 7, so a matching address
  // alone is not enough. Pending and missing identities also conflict with an existing marker,
  // although they bind without error when there is none.
  const Case cases[] = {
      {other, "'b@x.example'"},
      {State::ready("a@x.example", 8), "'a@x.example'"},
      {State::pending(), "pending/unclaimed mailbox"},
      {State::missing(), "missing config"},
  };
  for (const auto& c : cases) {
    auto bound = bind_inbox_owner(inbox, other_config, ConfigSource::Env, c.state);
    ASSERT_FALSE(bound) << c.words;
    EXPECT_EQ(bound.error().message(), conflict + c.words);
  }
}

TEST_F(InboxOwnershipTest, MarkerAddressMatchesWhateverItsCaseOrSpacing) {
  ASSERT_TRUE(platform::create_directories(at("box")));
  make_file(at("box/.inbox-owner"), "{\"schema_version\":1,\"email\":\"  A@X.EXAMPLE \",\"mailbox_id\":7}");
  EXPECT_EQ(check_inbox_ownership(at("box"), at("c/identity.json"), ConfigSource::Cwd, ready).value(),
            InboxOwnership::Bound);
}

TEST_F(InboxOwnershipTest, NonEmptyDirectoryWithoutMarkerIsNeverClaimed) {
  ASSERT_TRUE(platform::create_directories(at("box")));
  make_file(at("box/mail-1-id1.json"), "{}");
  // bind_inbox_directory turns down a non-empty directory in other words; this longer text is the
  // one bind_inbox_owner gives.
  auto refused = bind_inbox_owner(at("box"), at("c/identity.json"), ConfigSource::Cwd, ready);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "inbox directory '" + at("box") +
                "' is non-empty and has no owner marker ('.inbox-owner'); refusing to guess ownership or silently "
                "claim existing files " + std::string(kEmDash) + " move existing files out or use an empty directory");
  EXPECT_EQ(names_in(at("box")), std::vector<std::string>{"mail-1-id1.json"});
}

TEST_F(InboxOwnershipTest, IdentityThatIsNotReadyNeverBinds) {
  // Success here does not mean that a marker exists: for a state without a ready mailbox the call
  // does nothing, and the directory is not even created.
  for (const State& state : {State::pending(), State::missing(), State::unreadable("x")}) {
    ASSERT_TRUE(bind_inbox_owner(at("box"), at("c/identity.json"), ConfigSource::Flag, state));
  }
  EXPECT_FALSE(platform::path_exists(at("box")));
}

TEST_F(InboxOwnershipTest, StandardInboxBelongsToItsSiblingIdentity) {
  const std::string config = at("home/identity.json");
  const std::string inbox = at("home/inbox");
  write_identity(config, "ready");
  // home/inbox itself has not been created. The pairing follows from its path and from the
  // identity.json beside it.
  EXPECT_EQ(check_inbox_ownership(inbox, config, ConfigSource::Cwd, ready).value(), InboxOwnership::StandardInbox);
  // The same mailbox selected through another config path owns it as well.
  EXPECT_EQ(check_inbox_ownership(inbox, at("copy/identity.json"), ConfigSource::Flag, ready).value(),
            InboxOwnership::StandardInbox);
  // The sibling identity already says who owns a standard inbox, so binding its owner succeeds
  // without a marker.
  ASSERT_TRUE(bind_inbox_owner(inbox, config, ConfigSource::Cwd, ready));
  EXPECT_FALSE(platform::path_exists(inbox));  // nothing written

  const std::string selected = at("b/identity.json");
  auto conflict = check_inbox_ownership(inbox, selected, ConfigSource::Env, other);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().message(),
            "inbox ownership conflict: '" + inbox + "' is the standard inbox paired with '" + config +
                "' (mailbox 'a@x.example'), whereas selected config '" + selected +
                "' (source=env) is 'b@x.example'; `--inbox-dir` only changes storage location and does not select an "
                "identity " + std::string(kEmDash) + " pass `--config " + config + "` (or set ZUVEK_CONFIG)");

  // Another letter case is not the standard inbox: an empty directory of that name is unbound.
  EXPECT_EQ(check_inbox_ownership(at("home/Inbox"), selected, ConfigSource::Env, other).value(),
            InboxOwnership::Unbound);
}

TEST_F(InboxOwnershipTest, StandardInboxOfAPendingOrBrokenSibling) {
  const std::string selected = at("b/identity.json");
  write_identity(at("pending/identity.json"), "pending");
  // An unclaimed identity may use its own standard inbox, although it has no mailbox yet. The same
  // inbox is refused to another, ready mailbox below.
  EXPECT_EQ(check_inbox_ownership(at("pending/inbox"), at("pending/identity.json"), ConfigSource::Cwd,
                                  State::pending())
                .value(),
            InboxOwnership::StandardInbox);
  auto pending = check_inbox_ownership(at("pending/inbox"), selected, ConfigSource::Flag, other);
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error().message(),
            "inbox ownership conflict: '" + at("pending/inbox") + "' is paired with unclaimed/incomplete sibling "
            "identity '" + at("pending/identity.json") + "' (whereas selected config '" + selected +
                "' is 'b@x.example')");

  write_identity(at("broken/identity.json"), "broken");
  auto broken = check_inbox_ownership(at("broken/inbox"), selected, ConfigSource::Flag, other);
  ASSERT_FALSE(broken);
  // The detailed reason for the unreadable file stands between this prefix and the ending, so the
  // test compares only the two ends.
  const std::string prefix = "inbox ownership check failed: standard sibling identity '" +
                             at("broken/identity.json") + "' for inbox '" + at("broken/inbox") +
                             "' is unreadable (corrupted identity.json at '";
  EXPECT_TRUE(broken.error().message().starts_with(prefix)) << broken.error().message();
  EXPECT_TRUE(broken.error().message().ends_with("); actual mailbox cannot be read")) << broken.error().message();
}

TEST_F(InboxOwnershipTest, MarkerInAStandardInboxStillDecides) {
  const std::string config = at("home/identity.json");
  write_identity(config, "ready");
  ASSERT_TRUE(platform::create_directories(at("home/inbox")));
  make_file(at("home/inbox/.inbox-owner"), "{\"schema_version\":1,\"email\":\"b@x.example\",\"mailbox_id\":8}");
  auto conflict = check_inbox_ownership(at("home/inbox"), config, ConfigSource::Cwd, ready);
  ASSERT_FALSE(conflict);
  EXPECT_TRUE(conflict.error().message().starts_with("inbox ownership conflict: '" + at("home/inbox") +
                                                     "' is bound ('.inbox-owner') to 'b@x.example' (mailbox_id=8)"));
}

TEST_F(InboxOwnershipTest, InboxThatIsALinkOrAFileIsRefused) {
  ASSERT_TRUE(platform::create_directories(at("real")));
  ASSERT_EQ(::symlink(at("real").c_str(), at("box").c_str()), 0);
  make_file(at("file"), "");
  // Both names are refused before anything is written, with the same message that
  // bind_inbox_directory gives.
  for (std::string_view name : {"box", "file"}) {
    auto refused = bind_inbox_owner(at(name), at("c/identity.json"), ConfigSource::Flag, ready);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "inbox path '" + at(name) + "' must be a regular directory (not a symlink or file)");
  }
  // An empty target shows that no marker was written through the link.
  EXPECT_TRUE(names_in(at("real")).empty());
}

TEST_F(InboxOwnershipTest, WinnerOfARaceThatIsAnotherMailboxIsAConflict) {
  // The marker another binder published between our check and our publication.
  ASSERT_TRUE(platform::create_directories(at("box")));
  make_file(at("box/.inbox-owner"), "{\"schema_version\":1,\"email\":\"b@x.example\",\"mailbox_id\":8}");
  // Calling publish_inbox_owner directly skips the ownership check, so it meets the marker as a
  // binder that lost the race would. The conflict says "bound concurrently" and carries no config
  // source, since none is passed.
  auto lost = publish_inbox_owner(at("box"), at("c/identity.json"), ready);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().message(), "inbox ownership conflict: '" + at("box") +
                                        "' was bound concurrently to 'b@x.example' (mailbox_id=8), whereas selected "
                                        "config '" + at("c/identity.json") + "' belongs to 'a@x.example'");
  // Losing to the same mailbox is no conflict: the marker already names the address and id this
  // caller wanted to publish.
  make_file(at("box/.inbox-owner"), "{\"schema_version\":1,\"email\":\"a@x.example\",\"mailbox_id\":7}");
  EXPECT_TRUE(publish_inbox_owner(at("box"), at("c/identity.json"), ready));
}

}  // namespace
}  // namespace zuvek::store
