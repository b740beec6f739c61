/*
 * Drives check_replay against a real record file and checks both the verdict and the exact bytes
 * left on disk. A test usually places a record as text, or builds one with numbered and
 * serialize_seen_nonces, then calls check_replay with the config path and reads the file back. The
 * record is found through the directory of that config path; the config file itself is not created
 * here.
 */
#include "store/seen_nonces.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace zuvek::store {
namespace {

using Kind = TrustCheckError::Kind;

class SeenNoncesTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    testing::StoreTest::SetUp();
    config = at("cfg/identity.json");
    record = at("cfg/seen_nonces.json");
  }
  void write_record(std::string_view text) {
    // SetUp only computes paths, so cfg does not exist yet.
    // FirstPairIsRecordedNormalisedInCompactForm skips this helper and so leaves making the
    // directory to check_replay.
    ASSERT_TRUE(platform::create_directories(at("cfg")));
    make_file(record, text);
  }
  // n entries "k{i}:n" with message id i, oldest first.
  static SeenNonces numbered(std::size_t n) {
    SeenNonces entries;
    for (std::size_t i = 0; i < n; ++i) entries.emplace_back(fmt::format("k{}:n", i), i);
    return entries;
  }
  SeenNonces stored() const {
    auto parsed = parse_seen_nonces(content_of(record));
    EXPECT_TRUE(parsed) << parsed.error().message();
    // A record that does not parse gives an empty list after the recorded failure, so the caller
    // goes on to its size check instead of dereferencing an error.
    return parsed ? *parsed : SeenNonces{};
  }
  std::string config;
  std::string record;
};

TEST_F(SeenNoncesTest, FirstPairIsRecordedNormalisedInCompactForm) {
  auto result = check_replay(config, "  ABCDEF ", "0A1B\t", 42);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(content_of(record), "[[\"abcdef:0a1b\",42]]");
  EXPECT_EQ(mode_of(record), 0600u);
  // A single name in the directory shows that neither a lock file nor a temporary file outlives
  // the call.
  EXPECT_EQ(names_in(at("cfg")), std::vector<std::string>{"seen_nonces.json"});
}

TEST_F(SeenNoncesTest, SamePairUnderTheSameIdIsAcceptedWithoutWriting) {
  // The extra spaces act as a marker: any rewrite would give the compact form, so unchanged bytes
  // prove that nothing was written.
  write_record(" [ [\"abcdef:0a1b\" , 42] ] ");
  EXPECT_TRUE(check_replay(config, "ABCDEF", "0A1B", 42));
  EXPECT_EQ(content_of(record), " [ [\"abcdef:0a1b\" , 42] ] ");
}

TEST_F(SeenNoncesTest, SamePairUnderAnotherIdIsAReplay) {
  write_record("[[\"e:n\",7],[\"e:n\",8]]");  // the first of duplicates is the one found
  auto result = check_replay(config, "E", "N", 9);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::Rejected);
  EXPECT_EQ(result.error().message,
            "replayed E2EE (ephemeral_pubkey, nonce) detected: previously seen in msg_id=7, replayed in msg_id=9");
  EXPECT_EQ(content_of(record), "[[\"e:n\",7],[\"e:n\",8]]");
}

TEST_F(SeenNoncesTest, NewPairDropsExactlyTheOldestEntryAtOrAboveTheLimit) {
  for (std::size_t held : {std::size_t{2047}, kSeenNoncesLimit, std::size_t{3000}}) {
    write_record(serialize_seen_nonces(numbered(held)));
    ASSERT_TRUE(check_replay(config, "new", "pair", 99999));
    const SeenNonces after = stored();
    // Above the limit the record is not trimmed back to it: 3000 entries lose k0:n, gain new:pair
    // and stay 3000.
    const std::size_t expected = held < kSeenNoncesLimit ? held + 1 : held;
    ASSERT_EQ(after.size(), expected) << held;
    EXPECT_EQ(after.front().first, held < kSeenNoncesLimit ? "k0:n" : "k1:n");
    EXPECT_EQ(after.back(), (std::pair<std::string, std::uint64_t>{"new:pair", 99999}));
  }
}

TEST_F(SeenNoncesTest, EmptyPartsFormAnOrdinaryKey) {
  // Both parts trim to nothing and leave only the separator, so the later call under id 2 meets
  // the entry of id 1 and is refused.
  ASSERT_TRUE(check_replay(config, "", " ", 1));
  EXPECT_EQ(content_of(record), "[[\":\",1]]");
  EXPECT_FALSE(check_replay(config, "", "", 2));
}

TEST_F(SeenNoncesTest, LargestMessageIdRoundTrips) {
  // This is 2^64 - 1. Passing through a signed integer or a double would alter it, and the second
  // call would then see a different id.
  ASSERT_TRUE(check_replay(config, "e", "n", 18446744073709551615u));
  EXPECT_EQ(content_of(record), "[[\"e:n\",18446744073709551615]]");
  EXPECT_TRUE(check_replay(config, "e", "n", 18446744073709551615u));
}

TEST_F(SeenNoncesTest, CorruptedRecordFailsAndIsNeverRewritten) {
  const std::string prefix = "corrupted nonce state file '" + record + "': ";
  // An empty file counts as corruption too, not as an empty record; a missing file is the case
  // that starts afresh.
  for (std::string_view text : {"{}", "[[\"e:n\",1,2]]", "[[\"e:n\"]]", "[[\"e:n\",-1]]", "[[1,2]]", "[[\"e:n\",1]] x",
                                "", "[\"e:n\"]", "[[\"e:n\",1.5]]"}) {
    write_record(text);
    auto result = check_replay(config, "other", "pair", 3);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().kind, Kind::Failed) << text;
    EXPECT_TRUE(result.error().message.starts_with(prefix)) << result.error().message;
    EXPECT_NE(result.error().message.find(" at line "), std::string::npos) << result.error().message;
    EXPECT_EQ(content_of(record), text);
  }
}

TEST_F(SeenNoncesTest, UnreadableRecordAndUnusableDirectoryAreFailures) {
  // A directory at the record's path makes the read itself fail, unlike the next case, where a
  // plain file stands in for the parent directory and creating that directory fails.
  ASSERT_TRUE(platform::create_directories(record));
  auto read = check_replay(config, "e", "n", 1);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, Kind::Failed);
  EXPECT_EQ(read.error().message, "failed to read nonce state file '" + record + "': Is a directory (os error 21)");

  make_file(at("plain"), "");
  auto lock = check_replay(at("plain/identity.json"), "e", "n", 1);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, Kind::Failed);
  EXPECT_TRUE(lock.error().message.starts_with("failed to create state directory '" + at("plain") + "': "));
}

}  // namespace
}  // namespace zuvek::store
