/*
 * Tests the batch forms of the sender pin check and the replay check, which judge a list of
 * messages against one trust file and return verdicts in the order of the checks. Each test seeds
 * the file, runs a batch and compares the verdicts, and usually the parsed file too. Later checks
 * see what earlier ones added in memory, while the file is written afterwards. If that write
 * fails, verdicts that depended on new entries turn into Unpersisted, and those that rest on the
 * old file stand.
 */
#include "store/trust_batch.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "store/known_peers.h"
#include "store/seen_nonces.h"
#include "store_fixture.h"

namespace zuvek::store {
namespace {

using Kind = BatchVerdict::Kind;

// A write that would grow a file past 64 bytes fails: lock files (a process id) still fit,
// a trust file does not.
constexpr rlim_t kLockFileRoom = 64;

class TrustBatchTest : public testing::StoreTest {
 protected:
  std::string config() { return at("identity.json"); }
  static std::vector<std::string> summary(const std::vector<BatchVerdict>& verdicts) {
    std::vector<std::string> out;
    for (const BatchVerdict& v : verdicts) {
      // The plus binds tighter than the conditional, so text is appended only to the two failing
      // kinds; an accepted verdict becomes the bare word whatever its text holds.
      out.push_back(v.kind == Kind::Accepted ? "accepted" : (v.kind == Kind::Rejected ? "rejected: " : "unpersisted: ") + v.text);
    }
    return out;
  }
  const std::string key_a = std::string(64, 'a');
  const std::string key_b = std::string(64, 'b');
};

TEST_F(TrustBatchTest, SendersDecidedInMemoryAndWrittenOnce) {
  make_file(known_peers_path(config()), serialize_known_peers({{"ed25519:b@x.io", key_b}}));
  const std::string other = std::string(64, 'c');
  const SenderCheck checks[] = {
      {"A@x.io", key_a},      // first signed mail: pinned
      {"a@x.io", std::nullopt},  // unsigned after that pin: downgrade
      {"a@x.io", other},       // another key than the new pin
      {"b@x.io", key_b},       // pinned on disk already
      {"c@x.io", std::nullopt},  // never signed: accepted
      {"d@x.io", std::string_view(" ")},  // empty key
  };
  const std::vector<std::string> decided = summary(check_senders_batch(config(), checks));
  EXPECT_EQ(decided, (std::vector<std::string>{
                         "accepted",
                         "rejected: signature downgrade rejected: sender 'a@x.io' has a pinned Ed25519 identity key",
                         "rejected: TOFU key mismatch for 'ed25519:a@x.io': pinned=" + key_a + ", received=" + other +
                             " (refusing potential MITM key substitution)",
                         "accepted", "accepted", "rejected: empty peer identifier or public key in TOFU check"}));
  EXPECT_EQ(*parse_known_peers(content_of(known_peers_path(config()))),
            (KnownPeers{{"ed25519:a@x.io", key_a}, {"ed25519:b@x.io", key_b}}));
  EXPECT_FALSE(platform::path_exists(at("known_peers.lock")));
}

TEST_F(TrustBatchTest, SenderThatIsNoAddressIsRejectedAndNeverPinned) {
  const SenderCheck checks[] = {{"a@x.io\nb@x.io", key_a}, {"ed25519:a@x.io", key_a}, {"a@x.io", key_b}};
  EXPECT_EQ(summary(check_senders_batch(config(), checks)),
            (std::vector<std::string>{"rejected: invalid peer identifier 'ed25519:a@x.io\nb@x.io' in TOFU check",
                                      "rejected: invalid peer identifier 'ed25519:ed25519:a@x.io' in TOFU check",
                                      "accepted"}));
  EXPECT_EQ(*parse_known_peers(content_of(known_peers_path(config()))), (KnownPeers{{"ed25519:a@x.io", key_b}}));
}

TEST_F(TrustBatchTest, FailedWriteWithdrawsWhatRestedOnTheNewPin) {
  make_file(known_peers_path(config()), serialize_known_peers({{"ed25519:b@x.io", key_b}}));
  const SenderCheck checks[] = {{"a@x.io", key_a}, {"a@x.io", std::nullopt}, {"b@x.io", key_b},
                                {"b@x.io", std::nullopt}, {"c@x.io", std::nullopt}};
  std::vector<BatchVerdict> verdicts;
  {
    // The process id fits into 64 bytes, so the lock is taken as usual. A peer record holding even
    // one 64-character key does not fit, so the failure falls on the write of the new state.
    testing::NoRoomToWrite full(kLockFileRoom);
    verdicts = check_senders_batch(config(), checks);
  }
  ASSERT_EQ(verdicts.size(), 5u);
  EXPECT_EQ(verdicts[0].kind, Kind::Unpersisted);
  EXPECT_EQ(verdicts[0].text.rfind("failed to write temporary state file '", 0), 0u) << verdicts[0].text;
  EXPECT_EQ(verdicts[1].kind, Kind::Unpersisted);  // its drop rested on the unwritten pin
  EXPECT_EQ(verdicts[2].kind, Kind::Accepted);
  EXPECT_EQ(verdicts[3].kind, Kind::Rejected);     // the pin on disk still stands
  // An unsigned sender without a pin adds nothing to the file, so the failed write does not affect
  // it.
  EXPECT_EQ(verdicts[4].kind, Kind::Accepted);
  // The write that failed went to a temporary file, so the earlier record is still whole.
  EXPECT_EQ(*parse_known_peers(content_of(known_peers_path(config()))), (KnownPeers{{"ed25519:b@x.io", key_b}}));
}

TEST_F(TrustBatchTest, UnreadableStoreFailsEveryCheck) {
  make_file(known_peers_path(config()), "{not json");
  const SenderCheck checks[] = {{"a@x.io", key_a}, {"c@x.io", std::nullopt}};
  for (const BatchVerdict& v : check_senders_batch(config(), checks)) {
    EXPECT_EQ(v.kind, Kind::Unpersisted);
    EXPECT_EQ(v.text.rfind("corrupted TOFU state file '" + known_peers_path(config()) + "': ", 0), 0u) << v.text;
  }
  make_file(seen_nonces_path(config()), "[[\"k\"]]");
  const ReplayCheck replay[] = {{"e", "n", 1}};
  const auto verdicts = check_replays_batch(config(), replay);
  EXPECT_EQ(verdicts[0].kind, Kind::Unpersisted);
  EXPECT_EQ(verdicts[0].text.rfind("corrupted nonce state file '", 0), 0u) << verdicts[0].text;
  // The peer file is still corrupted here, yet an empty batch has nothing to judge and gives no
  // verdicts.
  EXPECT_TRUE(check_senders_batch(config(), {}).empty());
}

TEST_F(TrustBatchTest, ReplaysSeeEarlierMessagesOfTheBatch) {
  make_file(seen_nonces_path(config()), serialize_seen_nonces({{"old:pair", 7}}));
  const ReplayCheck checks[] = {
      {" EE ", "NN", 1},  // new
      {"ee", "nn", 1},    // the same pair and id again within the batch
      {"ee", "nn", 2},    // the same pair under another id
      {"old", "pair", 7}, // fetched again after a lost acknowledgement
      {"old", "pair", 8}, // replayed from the record on disk
  };
  const std::string replayed_new = "rejected: replayed E2EE (ephemeral_pubkey, nonce) detected: previously seen in "
                                   "msg_id=1, replayed in msg_id=2";
  const std::string replayed_old = "rejected: replayed E2EE (ephemeral_pubkey, nonce) detected: previously seen in "
                                   "msg_id=7, replayed in msg_id=8";
  EXPECT_EQ(summary(check_replays_batch(config(), checks)),
            (std::vector<std::string>{"accepted", "accepted", replayed_new, "accepted", replayed_old}));
  // The pair accepted twice is stored once, and old:pair keeps its place and its id after being
  // fetched again.
  EXPECT_EQ(*parse_seen_nonces(content_of(seen_nonces_path(config()))), (SeenNonces{{"old:pair", 7}, {"ee:nn", 1}}));

  // The length is what makes the write fail. The record now takes 28 bytes, and a short pair such
  // as xx:mm would bring it to only 40, within the 64 allowed; 80 characters of key exceed that
  // alone.
  const std::string long_key(80, 'f');
  const ReplayCheck more[] = {{long_key, "mm", 3}, {long_key, "mm", 3}, {"old", "pair", 7}};
  std::vector<BatchVerdict> verdicts;
  {
    testing::NoRoomToWrite full(kLockFileRoom);
    verdicts = check_replays_batch(config(), more);
  }
  EXPECT_EQ(verdicts[0].kind, Kind::Unpersisted);
  // A repeat under the same id is normally accepted, but here the entry it matched was never
  // written, so it falls together with the first check.
  EXPECT_EQ(verdicts[1].kind, Kind::Unpersisted);
  // This pair and id were already on disk before the batch, so the verdict needs no write.
  EXPECT_EQ(verdicts[2].kind, Kind::Accepted);
}

TEST_F(TrustBatchTest, RecordKeepsItsLimitAcrossTheBatch) {
  SeenNonces full_record;
  // Each id equals its index, so k1:n is held under id 1.
  for (std::uint64_t i = 0; i < kSeenNoncesLimit; ++i) full_record.emplace_back(fmt::format("k{}:n", i), i);
  make_file(seen_nonces_path(config()), serialize_seen_nonces(full_record));
  // The first new pair pushes out "k0:n", so k0 under its old id counts as new again, like one check at a time.
  const ReplayCheck checks[] = {{"new", "n", 9000}, {"k0", "n", 0}, {"k1", "n", 5}};
  const auto verdicts = check_replays_batch(config(), checks);
  EXPECT_EQ(verdicts[0].kind, Kind::Accepted);
  EXPECT_EQ(verdicts[1].kind, Kind::Accepted);
  EXPECT_EQ(verdicts[2].kind, Kind::Accepted);  // k1 was pushed out by k0's return
  const SeenNonces written = *parse_seen_nonces(content_of(seen_nonces_path(config())));
  // Three pairs went in and three went out, so the size is still exactly the limit.
  ASSERT_EQ(written.size(), kSeenNoncesLimit);
  EXPECT_EQ(written.back(), (std::pair<std::string, std::uint64_t>{"k1:n", 5}));
}

}  // namespace
}  // namespace zuvek::store
