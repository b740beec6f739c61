/*
 * Exercises the trust-on-first-use store of peer keys against real files. The functions under test
 * take the path of a config file, and the store they work on is known_peers.json in the same
 * directory. Most cases write the store as raw text, make one or more calls, then compare the
 * error's kind and exact message and read the store's bytes back. Two error kinds are kept apart:
 * Rejected refuses the given names or keys, Failed means the store or its directory could not be
 * used.
 */
#include "store/known_peers.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "store_fixture.h"

namespace zuvek::store {
namespace {

using Kind = TrustCheckError::Kind;

class KnownPeersTest : public testing::StoreTest {
 protected:
  // No test here creates the config file itself. Its path only tells the functions which directory
  // holds the store, so a directory listing after a pin shows known_peers.json alone.
  void SetUp() override {
    testing::StoreTest::SetUp();
    config = at("cfg/identity.json");
    store = at("cfg/known_peers.json");
  }
  void write_store(std::string_view text) {
    // The directory must exist before the file can be made, and a test may call this several
    // times. A failed ASSERT returns from this helper only, so the calling test still runs on.
    ASSERT_TRUE(platform::create_directories(at("cfg")));
    make_file(store, text);
  }
  static void expect_error(const TrustCheckError& error, Kind kind, std::string_view message) {
    EXPECT_EQ(error.kind, kind);
    EXPECT_EQ(error.message, message);
  }
  std::string config;
  std::string store;
};

TEST_F(KnownPeersTest, FirstUsePinsTheNormalisedPairAndAMatchWritesNothing) {
  // The peer has a space and a tab in front and a no-break space (C2 A0) behind, so trimming has
  // to know Unicode white space as well as ASCII. Both peer and key are also lowercased before
  // they are stored.
  auto pinned = tofu_check_or_pin(config, " \tBob@Example.COM\xC2\xA0", "  ABCDEF01 ");
  ASSERT_TRUE(pinned) << pinned.error().message;
  EXPECT_EQ(content_of(store), "{\n  \"bob@example.com\": \"abcdef01\"\n}");
  EXPECT_EQ(mode_of(store), 0600u);
  EXPECT_EQ(names_in(at("cfg")), std::vector<std::string>{"known_peers.json"});  // no lock, no temporary left

  // Rewrite it by hand in another layout: a match must leave that layout alone.
  write_store("{\"bob@example.com\":\"abcdef01\"}");
  EXPECT_TRUE(tofu_check_or_pin(config, "bob@example.com", "abcdef01"));
  EXPECT_TRUE(tofu_check_or_pin(config, "BOB@example.com", "ABCDEF01"));
  EXPECT_EQ(content_of(store), "{\"bob@example.com\":\"abcdef01\"}");
}

TEST_F(KnownPeersTest, AnotherKeyForAPinnedPeerIsRejectedAndTheStoreKept) {
  write_store("{\"bob@example.com\":\"aaaa\"}");
  auto result = tofu_check_or_pin(config, "Bob@Example.com", "BBBB");
  ASSERT_FALSE(result);
  expect_error(result.error(), Kind::Rejected,
               "TOFU key mismatch for 'bob@example.com': pinned=aaaa, received=bbbb (refusing potential MITM key "
               "substitution)");
  EXPECT_EQ(content_of(store), "{\"bob@example.com\":\"aaaa\"}");
}

// Only the received key is lowercased; the stored value is compared as it stands. A stored AAAA
// therefore differs from the received aaaa, even though the caller passed AAAA.
TEST_F(KnownPeersTest, HandEditedUpperCaseValueNeverMatches) {
  write_store("{\"ed25519:bob@x\":\"AAAA\"}");
  auto pin = tofu_check_or_pin(config, "ed25519:bob@x", "AAAA");
  ASSERT_FALSE(pin);
  expect_error(pin.error(), Kind::Rejected,
               "TOFU key mismatch for 'ed25519:bob@x': pinned=AAAA, received=aaaa (refusing potential MITM key "
               "substitution)");
  // The sender is given without a prefix and looked up as 'ed25519:bob@x'. This check ends its
  // message with file= where the pinning call says received=.
  auto sender = check_pinned_sender(config, "bob@x", "AAAA");
  ASSERT_FALSE(sender);
  expect_error(sender.error(), Kind::Rejected, "TOFU key mismatch for 'ed25519:bob@x': pinned=AAAA, file=aaaa");
}

TEST_F(KnownPeersTest, BlankIdentifierOrKeyIsRejectedWithoutReadingTheStore) {
  write_store("[]");  // would fail as corrupted if it were read
  // The bytes E3 80 80 are the ideographic space, so that peer is blank after trimming, just like
  // the key made of spaces and a tab.
  for (auto [peer, key] : {std::pair<std::string_view, std::string_view>{"bob@x", ""}, {"bob@x", " \t "},
                           {"", "abcd"}, {"\xE3\x80\x80", "abcd"}}) {
    auto result = tofu_check_or_pin(config, peer, key);
    ASSERT_FALSE(result);
    expect_error(result.error(), Kind::Rejected, "empty peer identifier or public key in TOFU check");
  }
  EXPECT_EQ(content_of(store), "[]");
}

TEST_F(KnownPeersTest, NameThatIsNoAddressIsRejectedAndNeverPinned) {
  write_store("{\"ed25519:bob@x.io\":\"aa\"}");
  using namespace std::string_view_literals;
  for (std::string_view peer : {"bob"sv, "ed25519:"sv, "ed25519:ed25519:bob@x.io"sv, "ed25519:bob"sv,
                                "bob@x.io\nmallory@x.io"sv, "bob\0@x.io"sv, "bob@x.io\0"sv, "a@b@x.io"sv,
                                "bob@x..io"sv, "ed25519 :bob@x.io"sv, "<bob@x.io>"sv}) {
    auto result = tofu_check_or_pin(config, peer, "bb");
    ASSERT_FALSE(result) << peer;
    expect_error(result.error(), Kind::Rejected,
                 "invalid peer identifier '" + trim_and_lowercase(peer) + "' in TOFU check");
  }
  EXPECT_EQ(content_of(store), "{\"ed25519:bob@x.io\":\"aa\"}");
  // Either form of a good name is still pinned.
  ASSERT_TRUE(tofu_check_or_pin(config, " Ed25519:Carol@X.io ", "cc"));
  // The prefixed and the plain form are separate entries: carol's cc under ed25519: does not clash
  // with dd under the bare address.
  ASSERT_TRUE(tofu_check_or_pin(config, "carol@x.io", "dd"));
  EXPECT_EQ(*parse_known_peers(content_of(store)),
            (KnownPeers{{"carol@x.io", "dd"}, {"ed25519:bob@x.io", "aa"}, {"ed25519:carol@x.io", "cc"}}));
}

// The arguments are refused as blank, yet the state directory exists afterwards. That directory is
// the visible trace of the lock having been taken first; the lock file itself must be gone again.
TEST_F(KnownPeersTest, CheckTakesTheLockEvenForARefusedCall) {
  EXPECT_FALSE(tofu_check_or_pin(config, "", ""));
  EXPECT_TRUE(platform::is_directory(at("cfg")));
  EXPECT_TRUE(names_in(at("cfg")).empty());
}

TEST_F(KnownPeersTest, StoreIsRewrittenWholeInByteOrderOfTheKeys) {
  write_store("{\"ed25519:m@x\":\"22\",\"m@x\":\"11\"}");
  // The new peer is added last but written first, because 'a' sorts before 'e' and 'm'.
  ASSERT_TRUE(tofu_check_or_pin(config, "a@x", "33"));
  EXPECT_EQ(content_of(store), "{\n  \"a@x\": \"33\",\n  \"ed25519:m@x\": \"22\",\n  \"m@x\": \"11\"\n}");
}

TEST_F(KnownPeersTest, RepeatedKeyReadsAsItsLaterValueAndIsWrittenBackOnce) {
  write_store("{\"a@x\":\"old\",\"a@x\":\"new\"}");
  // Neither a match nor a mismatch writes, so the doubled key is still in the file after these two
  // calls. Pinning b@x is the first write, and it collapses the pair to its later value.
  EXPECT_TRUE(tofu_check_or_pin(config, "a@x", "new"));
  EXPECT_FALSE(tofu_check_or_pin(config, "a@x", "old"));
  ASSERT_TRUE(tofu_check_or_pin(config, "b@x", "bb"));
  EXPECT_EQ(content_of(store), "{\n  \"a@x\": \"new\",\n  \"b@x\": \"bb\"\n}");
}

TEST_F(KnownPeersTest, CorruptedStoreFailsEveryOperationAndStaysAsItWas) {
  const std::string prefix = "corrupted TOFU state file '" + store + "': ";
  // An empty file counts as corrupted, whereas a missing one reads as an empty store. The other
  // texts cover a wrong top-level type, a value that is not a string, data after the object and an
  // object cut short.
  for (std::string_view text : {"[]", "", "{\"a@x\": 1}", "{\"a@x\": \"k\"} {}", "{\"a@x\": \"k\"", "null"}) {
    write_store(text);
    const TrustCheckError errors[] = {
        tofu_check_or_pin(config, "b@x", "bb").error(),
        is_peer_pinned(config, "b@x").error(),
        check_pinned_sender(config, "b@x", "bb").error(),
    };
    for (const TrustCheckError& error : errors) {
      EXPECT_EQ(error.kind, Kind::Failed) << text;
      EXPECT_TRUE(error.message.starts_with(prefix)) << error.message;
      EXPECT_NE(error.message.find(" at line "), std::string::npos) << error.message;
    }
    auto direct = read_known_peers(store);
    ASSERT_FALSE(direct);
    EXPECT_TRUE(direct.error().message().starts_with(prefix));
    EXPECT_EQ(content_of(store), text);
  }
}

TEST_F(KnownPeersTest, UnreadableStoreAndUnusableDirectoryAreFailures) {
  ASSERT_TRUE(platform::create_directories(store));  // a directory where the file belongs
  auto read = tofu_check_or_pin(config, "a@x", "aa");
  ASSERT_FALSE(read);
  expect_error(read.error(), Kind::Failed,
               "failed to read TOFU state file '" + store + "': Is a directory (os error 21)");

  // A regular file stands where the state directory should be, so the call fails while creating
  // that directory, before there is a store to read.
  make_file(at("plain"), "");
  auto lock = is_peer_pinned(at("plain/identity.json"), "a@x");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, Kind::Failed);
  EXPECT_TRUE(lock.error().message.starts_with("failed to create state directory '" + at("plain") + "': "))
      << lock.error().message;
}

TEST_F(KnownPeersTest, MissingStoreReadsEmpty) {
  auto peers = read_known_peers(store);
  ASSERT_TRUE(peers) << peers.error().message();
  EXPECT_TRUE(peers->empty());
}

// A bare address counts as pinned if it is stored either as given or under ed25519:. Blank names
// answer false without an error, unlike in tofu_check_or_pin, which rejects them.
TEST_F(KnownPeersTest, PeerCountsAsPinnedInEitherForm) {
  write_store("{\"ed25519:signer@x\":\"11\",\"plain@x\":\"22\"}");
  struct Case { std::string_view peer; bool pinned; };
  const Case cases[] = {
      {"signer@x", true}, {" SIGNER@X ", true}, {"plain@x", true}, {"other@x", false}, {"  ", false}, {"", false},
  };
  for (const auto& c : cases) {
    auto answer = is_peer_pinned(config, c.peer);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, c.pinned) << c.peer;
  }
}

TEST_F(KnownPeersTest, PinnedSenderNeedsItsOwnSigningKeyPin) {
  write_store("{\"ed25519:signer@x\":\"1111\",\"plain@x\":\"2222\"}");
  EXPECT_TRUE(check_pinned_sender(config, " Signer@X", "1111 "));
  struct Case { std::string_view sender; std::optional<std::string_view> key; std::string_view message; };
  // The first case passes the very key pinned for plain@x and is still refused, since only an
  // entry under ed25519: vouches for a sender. An absent key and a blank key get different
  // messages.
  const Case cases[] = {
      {"plain@x", "2222",
       "sender 'plain@x' has no pinned Ed25519 identity in local trust store (message was not received through this "
       "mailbox)"},
      {"signer@x", "3333", "TOFU key mismatch for 'ed25519:signer@x': pinned=1111, file=3333"},
      {"Signer@x", std::nullopt, "missing sender Ed25519 public key for 'signer@x'"},
      {"signer@x", " ", "empty sender address or public key in pinned identity check"},
      {"", "1111", "empty sender address or public key in pinned identity check"},
  };
  for (const auto& c : cases) {
    auto result = check_pinned_sender(config, c.sender, c.key);
    ASSERT_FALSE(result) << c.sender;
    expect_error(result.error(), Kind::Rejected, c.message);
  }
  EXPECT_EQ(content_of(store), "{\"ed25519:signer@x\":\"1111\",\"plain@x\":\"2222\"}");
}

TEST_F(KnownPeersTest, MissingSenderKeyIsRefusedBeforeTheStoreIsRead) {
  // Reading this store would give Failed, so a Rejected result shows that the missing key was
  // noticed first.
  write_store("[]");
  auto result = check_pinned_sender(config, "a@x", std::nullopt);
  ASSERT_FALSE(result);
  expect_error(result.error(), Kind::Rejected, "missing sender Ed25519 public key for 'a@x'");
}

}  // namespace
}  // namespace zuvek::store
