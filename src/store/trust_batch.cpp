/*
 * Decides sender pins and replays for many messages with one lock, one read and at most one write
 * per call. Both functions work alike: each check runs in list order against the state in memory,
 * and a flag beside its verdict notes whether it relied on an entry not yet on disk. If the final
 * write fails, the flagged verdicts are replaced and the others stand. Verdicts line up with
 * checks by index.
 */
#include "store/trust_batch.h"

#include <set>

#include <fmt/core.h>

#include "base/text.h"
#include "store/file_writes.h"
#include "store/known_peers.h"
#include "store/paths.h"
#include "store/seen_nonces.h"
#include "store/state_lock.h"

namespace zuvek::store {
namespace {

// Used when the lock or the read fails: nothing could be decided, yet the caller still gets one
// verdict per check.
std::vector<BatchVerdict> all_unpersisted(std::size_t n, const std::string& text) {
  return std::vector<BatchVerdict>(n, BatchVerdict{BatchVerdict::Kind::Unpersisted, text});
}

BatchVerdict verdict_of(const TrustCheckError& error) {
  return {error.is_rejected() ? BatchVerdict::Kind::Rejected : BatchVerdict::Kind::Unpersisted, error.message};
}

// After a failed write, the decisions that rested on what it would have written.
void withdraw(std::vector<BatchVerdict>& verdicts, const std::vector<bool>& rested_on_unwritten,
              const std::string& failure) {
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    // Rejections are replaced as well, reason included, since the entry they were judged by was
    // never stored.
    if (rested_on_unwritten[i]) verdicts[i] = {BatchVerdict::Kind::Unpersisted, failure};
  }
}

}  // namespace

std::vector<BatchVerdict> check_senders_batch(std::string_view config_path, std::span<const SenderCheck> checks) {
  if (checks.empty()) return {};
  auto lock = acquire_state_lock(config_dir(config_path), kKnownPeersLockName);
  if (!lock) return all_unpersisted(checks.size(), lock.error().message());
  const std::string path = known_peers_path(config_path);
  auto read = read_known_peers(path);
  if (!read) return all_unpersisted(checks.size(), read.error().message());
  KnownPeers peers = std::move(read).value();

  std::vector<BatchVerdict> verdicts(checks.size());
  std::vector<bool> rested_on_unwritten(checks.size(), false);
  std::set<std::string> added;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    // The unsigned branch looks this key up directly, so it has to match the form under which pins
    // are stored.
    const std::string pin_key = std::string(kSigningKeyPrefix) + trim_and_lowercase(checks[i].sender);
    if (checks[i].signing_key) {
      auto outcome = check_or_pin_in(peers, pin_key, *checks[i].signing_key);
      if (!outcome) {
        verdicts[i] = verdict_of(outcome.error());
        // With a new sender signing first with K1 and then with K2, the second is Rejected because
        // of a pin made in this batch; a failed write turns both into Unpersisted.
        rested_on_unwritten[i] = added.contains(pin_key);
        continue;
      }
      if (outcome->added) added.insert(outcome->id);
      rested_on_unwritten[i] = added.contains(outcome->id);
    } else if (peers.contains(pin_key)) {
      // An unsigned sender without a pin keeps the default Accepted and adds nothing. Order
      // matters: unsigned, signed, unsigned from a new sender gives Accepted, Accepted, Rejected.
      verdicts[i] = {BatchVerdict::Kind::Rejected,
                     fmt::format("signature downgrade rejected: sender '{}' has a pinned Ed25519 identity key",
                                 trim_and_lowercase(checks[i].sender))};
      rested_on_unwritten[i] = added.contains(pin_key);
    }
  }
  if (!added.empty()) {
    auto written = replace_file_atomically(path, serialize_known_peers(peers));
    if (!written) withdraw(verdicts, rested_on_unwritten, written.error().message());
  }
  return verdicts;
}

std::vector<BatchVerdict> check_replays_batch(std::string_view config_path, std::span<const ReplayCheck> checks) {
  if (checks.empty()) return {};
  auto lock = acquire_state_lock(config_dir(config_path), kSeenNoncesLockName);
  if (!lock) return all_unpersisted(checks.size(), lock.error().message());
  auto read = read_replay_record(config_path);
  if (!read) return all_unpersisted(checks.size(), read.error().message);
  SeenNonces record = std::move(read).value();

  std::vector<BatchVerdict> verdicts(checks.size());
  std::vector<bool> rested_on_unwritten(checks.size(), false);
  std::set<std::string> added;
  bool changed = false;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const std::string key = replay_key(checks[i].ephemeral_pubkey, checks[i].nonce);
    auto outcome = check_or_record_in(record, key, checks[i].msg_id);
    if (!outcome) {
      verdicts[i] = verdict_of(outcome.error());
    } else if (outcome->added) {
      changed = true;
      added.insert(key);
      // A key pushed out again is no longer in the record to be written. The verdict that added it
      // keeps its own flag.
      if (outcome->evicted) added.erase(*outcome->evicted);
    }
    // Set for all three outcomes. Checks (k,1), (k,1), (k,2) with k new give Accepted, Accepted,
    // Rejected, and all are withdrawn if the write fails; had k been in the file already, all
    // would stand.
    rested_on_unwritten[i] = added.contains(key);
  }
  if (changed) {
    auto written = replace_file_atomically(seen_nonces_path(config_path), serialize_seen_nonces(record));
    if (!written) withdraw(verdicts, rested_on_unwritten, written.error().message());
  }
  return verdicts;
}

}  // namespace zuvek::store
