/*
 * Checks how an identity file is sorted into ready, pending, missing or unreadable. Records are
 * built from a fixed set of key fields plus the account members under test, written to disk and
 * read back through read_identity_mailbox. The probe must leave the file as it found it, and
 * daemon_identity_key gives a key only for the ready state.
 */
#include "store/identity_state.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace zuvek::store {
namespace {

using State = IdentityFileState;

class IdentityStateTest : public testing::StoreTest {
 protected:
  std::string config() const { return at("identity.json"); }
  // A record with the given account members (JSON member texts, joined by commas).
  void write_record(std::string_view members) {
    // The required fields are present in every record, so that only the added members decide the
    // state.
    std::string text = "{\"prefix\":\"a\",\"privkey_hex\":\"k\",\"pubkey_hex\":\"p\",\"key_id\":null";
    if (!members.empty()) text.append(",").append(members);
    text.append("}");
    make_file(config(), text);
  }
};

TEST_F(IdentityStateTest, RecordsClassifiedByIdAddressAndToken) {
  const std::string invalid_address = "invalid local mailbox email address in identity";
  struct Case {
    const char* members;
    State state;
  } cases[] = {
      {"\"id\":7,\"email\":\"a@b.example\",\"token\":\"t\"", State::ready("a@b.example", 7)},
      {"\"id\":7,\"email\":\" <A@B.Example> \",\"token\":\"t\",\"ticket\":\"old\"", State::ready("a@b.example", 7)},
      {"\"id\":0,\"email\":\"a@b.example\",\"token\":\"t\"", State::unreadable("invalid mailbox id=0 in identity")},
      {"\"id\":0", State::unreadable("invalid mailbox id=0 in identity")},
      {"\"id\":0,\"email\":\"nope\"", State::unreadable("invalid mailbox id=0 in identity")},
      {"\"id\":7,\"email\":\"a@b.example\",\"token\":\" \\t\"", State::pending()},
      {"\"id\":7,\"email\":\"a@b.example\"", State::pending()},
      {"\"email\":\"a@b.example\",\"token\":\"t\"", State::pending()},
      {"\"id\":7,\"email\":\"   \",\"token\":\"t\"", State::pending()},
      {"\"id\":7,\"email\":\"no-at-sign\",\"token\":\"t\"", State::unreadable(invalid_address)},
      {"\"email\":\"no-at-sign\"", State::unreadable(invalid_address)},
      {"\"ticket\":\"t-1\"", State::pending()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    write_record(c.members);
    EXPECT_EQ(read_identity_mailbox(config()), c.state);
  }
}

TEST_F(IdentityStateTest, FilesThatCannotServe) {
  EXPECT_EQ(read_identity_mailbox(config()), State::missing());
  EXPECT_EQ(read_identity_mailbox(at("no-dir/identity.json")), State::missing());

  // Puts a directory at the file's own path: it exists, so it is unreadable and not missing. It is
  // removed again to free the path for the next case.
  ASSERT_TRUE(platform::create_directories(config()));
  EXPECT_EQ(read_identity_mailbox(config()),
            State::unreadable("failed to read identity file '" + config() + "': Is a directory (os error 21)"));
  ASSERT_TRUE(platform::remove_directory(config()));

  make_file(config(), "{}");
  const State state = read_identity_mailbox(config());
  EXPECT_EQ(state.kind, State::Kind::Unreadable);
  EXPECT_EQ(state.reason, "corrupted identity.json at '" + config() + "': missing field `prefix` at line 1 column 2");
}

TEST_F(IdentityStateTest, ProbeNeverCompletesOrRewritesTheFile) {
  // key_id and ed25519_pubkey_hex are both null here and must still be null in the file after the
  // probe.
  write_record("\"ed25519_pubkey_hex\":null,\"id\":7,\"email\":\"a@b.example\",\"token\":\"t\"");
  const std::string before = content_of(config());
  EXPECT_EQ(read_identity_mailbox(config()), State::ready("a@b.example", 7));
  EXPECT_EQ(content_of(config()), before);
}

TEST(DaemonIdentityKeyTest, PresentOnlyForReady) {
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(daemon_identity_key(State::ready("a@b.example", 9)), (DaemonIdentityKey{"a@b.example", 9}));
  EXPECT_EQ(daemon_identity_key(State::pending()), std::nullopt);
  EXPECT_EQ(daemon_identity_key(State::missing()), std::nullopt);
  EXPECT_EQ(daemon_identity_key(State::unreadable("x")), std::nullopt);
}

}  // namespace
}  // namespace zuvek::store
