// seen_nonces.json: the replay record of one identity, the latest 2048 (ephemeral key,
// nonce) pairs with the server message id each first came under. Read and written only
// under the "seen_nonces" state lock of the config directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "store/trust_check_error.h"

namespace zuvek::store {

// (key "{ephemeral}:{nonce}", message id), oldest first.
using SeenNonces = std::vector<std::pair<std::string, std::uint64_t>>;

inline constexpr std::string_view kSeenNoncesLockName = "seen_nonces";
inline constexpr std::size_t kSeenNoncesLimit = 2048;

// seen_nonces.json in the config directory of the config path.
std::string seen_nonces_path(std::string_view config_path);

// A JSON array of [string, unsigned 64-bit integer] pairs; the reader's error otherwise.
Result<SeenNonces> parse_seen_nonces(std::string_view text);

// Compact JSON with no white space: [["key",1],["key",2]].
std::string serialize_seen_nonces(const SeenNonces& record);

// "{ephemeral}:{nonce}", each trimmed and ASCII-lowercased.
std::string replay_key(std::string_view ephemeral_pubkey, std::string_view nonce);

// seen_nonces.json of the config path; a missing file is empty. Failed with "failed to read
// nonce state file '{}': {}" or "corrupted nonce state file '{}': {}". The caller holds the lock.
TrustResult<SeenNonces> read_replay_record(std::string_view config_path);

// What a replay check in memory did: whether the pair was added, and the key it pushed out.
struct ReplayOutcome {
  bool added = false;
  std::optional<std::string> evicted;
};

// check_replay's decision on a record held in memory; a new pair is added to record only.
TrustResult<ReplayOutcome> check_or_record_in(SeenNonces& record, const std::string& key, std::uint64_t msg_id);

// Accepts a new pair (recording it, dropping the oldest entry at the limit) and the same
// pair under the same id again; a known pair under another id is Rejected.
TrustResult<void> check_replay(std::string_view config_path, std::string_view ephemeral_pubkey, std::string_view nonce,
                               std::uint64_t msg_id);

}  // namespace zuvek::store
