// known_peers.json: the peer key pins of one identity, trusted on first use. The plain
// address holds a recipient's encryption key, "ed25519:" + address a sender's signing key.
// Every read and write happens under the "known_peers" state lock of the config directory.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/trust_check_error.h"

namespace zuvek::store {

// Key text -> pinned key text, in ascending byte order of the keys.
using KnownPeers = std::map<std::string, std::string>;

inline constexpr std::string_view kKnownPeersLockName = "known_peers";

// The prefix of a sender's signing key pin before its address.
inline constexpr std::string_view kSigningKeyPrefix = "ed25519:";

// known_peers.json in the config directory of the config path.
std::string known_peers_path(std::string_view config_path);

// A JSON object of strings (a repeated key keeps its later value); the reader's error otherwise.
Result<KnownPeers> parse_known_peers(std::string_view text);

// Pretty JSON, keys in order, no line end after the final "}".
std::string serialize_known_peers(const KnownPeers& peers);

// The store at path; a missing file is empty. Fails with "failed to read TOFU state file
// '{}': {}" or "corrupted TOFU state file '{}': {}". The caller holds the lock.
Result<KnownPeers> read_known_peers(std::string_view path);

// True when the trimmed, lowercased peer is pinned plainly or as "ed25519:" + peer; false
// for a blank peer. Errors are Failed.
TrustResult<bool> is_peer_pinned(std::string_view config_path, std::string_view peer);

// What a pin check in memory did: the normalised identifier, and whether it was added.
struct PinOutcome {
  std::string id;
  bool added = false;
};

// tofu_check_or_pin's decision on a store held in memory: a new pin is added to peers only.
// A name that is neither an address nor "ed25519:" and an address is rejected with "invalid
// peer identifier '{}' in TOFU check".
TrustResult<PinOutcome> check_or_pin_in(KnownPeers& peers, std::string_view peer, std::string_view key);

// Accepts the key pinned for the identifier, pins it when there is none, refuses any other.
TrustResult<void> tofu_check_or_pin(std::string_view config_path, std::string_view peer, std::string_view key);

// The sender's "ed25519:" pin must exist and equal key; never writes the store.
TrustResult<void> check_pinned_sender(std::string_view config_path, std::string_view sender,
                                      std::optional<std::string_view> key);

}  // namespace zuvek::store
