// The sender and replay checks of a whole fetched batch: each trust file is locked once, read
// once, every message is decided in memory (later ones seeing the entries of earlier ones),
// and the file is written once before the lock is released. When that write fails, every
// decision that rested on an entry it would have written is withdrawn: such a message is
// Unpersisted and stays on the server, whatever it was decided.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuvek::store {

struct BatchVerdict {
  enum class Kind { Accepted, Rejected, Unpersisted };
  Kind kind = Kind::Accepted;
  std::string text;  // Rejected: the reason; Unpersisted: the state failure
};

struct SenderCheck {
  std::string_view sender;                         // the verified sender address
  std::optional<std::string_view> signing_key;     // sender_ed25519_pubkey, when the payload has one
};

// known_peers.json: a signed sender is pinned on first use and must match its pin; an unsigned
// sender is refused ("signature downgrade rejected: sender '{}' has a pinned Ed25519 identity
// key") once its signing key is pinned.
std::vector<BatchVerdict> check_senders_batch(std::string_view config_path, std::span<const SenderCheck> checks);

struct ReplayCheck {
  std::string_view ephemeral_pubkey;
  std::string_view nonce;
  std::uint64_t msg_id = 0;
};

// seen_nonces.json: a new pair is recorded, the same pair under the same id accepted again,
// under another id (also earlier in this batch) rejected.
std::vector<BatchVerdict> check_replays_batch(std::string_view config_path, std::span<const ReplayCheck> checks);

}  // namespace zuvek::store
