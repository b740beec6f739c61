/*
 * Checks peer keys against a JSON file of pins and adds a pin on first contact. is_peer_pinned,
 * tofu_check_or_pin and check_pinned_sender each take the state lock, read the whole file afresh
 * and decide on the map in memory; nothing is cached between calls. Only tofu_check_or_pin writes,
 * after check_or_pin_in, which itself takes no lock and touches no file, has added the pin to the
 * map. Trouble with the lock or the file comes back as failed, a bad name or key as rejected, so a
 * caller can tell the two apart.
 */
#include "store/known_peers.h"

#include "base/address.h"
#include "base/text.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/files.h"
#include "platform/path.h"
#include "store/file_writes.h"
#include "store/paths.h"
#include "store/state_lock.h"

namespace zuvek::store {
namespace {

Result<KnownPeers> read_object_of_strings(json::Reader& reader) {
  auto next = reader.peek_non_blank();
  if (!next) return reader.error("EOF while parsing a value");
  if (*next != '{') return reader.invalid_type_here("a map");
  ZUVEK_CHECK(reader.enter());
  reader.bump();
  KnownPeers peers;
  for (bool first = true;; first = false) {
    ZUVEK_TRY(std::optional<std::string> key, reader.next_key(first));
    if (!key) break;
    ZUVEK_TRY(std::string value, reader.read_string());
    peers.insert_or_assign(std::move(*key), std::move(value));  // a repeated key keeps its later value
  }
  reader.leave();
  return peers;
}

// Callers keep the result in a local to the end of the function, so that reading, deciding and
// writing fall under one lock.
TrustResult<StateLock> lock_known_peers(std::string_view config_path) {
  auto lock = acquire_state_lock(config_dir(config_path), kKnownPeersLockName);
  if (!lock) return TrustCheckError::failed(lock.error().message());
  return std::move(lock).value();
}

// The caller already holds the lock. A corrupted store is an error here, not an empty one, which
// would let any key be pinned anew.
TrustResult<KnownPeers> read_for_check(std::string_view config_path) {
  auto peers = read_known_peers(known_peers_path(config_path));
  if (!peers) return TrustCheckError::failed(peers.error().message());
  return std::move(peers).value();
}

// A pin is named by an address, or by "ed25519:" and an address; no other text a server or
// peer sends may become a name in the store.
bool is_pin_name(std::string_view id) {
  if (id.starts_with(kSigningKeyPrefix)) id.remove_prefix(kSigningKeyPrefix.size());
  return is_valid_email(id);
}

}  // namespace

std::string known_peers_path(std::string_view config_path) {
  return platform::join_path(config_dir(config_path), "known_peers.json");
}

Result<KnownPeers> parse_known_peers(std::string_view text) { return json::parse_document(text, read_object_of_strings); }

std::string serialize_known_peers(const KnownPeers& peers) {
  json::Writer writer(json::Style::Pretty);
  writer.begin_object();
  for (const auto& [key, value] : peers) {
    writer.key(key);
    writer.string(value);
  }
  writer.end_object();
  return writer.take();
}

Result<KnownPeers> read_known_peers(std::string_view path) {
  auto text = platform::read_file(std::string(path));
  if (!text) {
    const OsFailure* os = text.error().os();
    // Only a missing file means no pins yet. Were a permission error read as empty too, the next
    // new pin would replace the whole store with a single entry.
    if (os && os->kind == "NotFound") return KnownPeers{};
    return Error::msg("failed to read TOFU state file '{}': {}", display_path(path), text.error().message());
  }
  auto peers = parse_known_peers(*text);
  if (!peers) return Error::msg("corrupted TOFU state file '{}': {}", display_path(path), peers.error().message());
  return peers;
}

TrustResult<bool> is_peer_pinned(std::string_view config_path, std::string_view peer) {
  auto lock = lock_known_peers(config_path);
  if (!lock) return lock.error();
  const std::string id = trim_and_lowercase(peer);
  if (id.empty()) return false;
  auto peers = read_for_check(config_path);
  if (!peers) return peers.error();
  // Tells only that a pin exists and compares no key; a peer known by its signing key alone counts
  // as pinned.
  return peers->contains(id) || peers->contains(std::string(kSigningKeyPrefix) + id);
}

TrustResult<PinOutcome> check_or_pin_in(KnownPeers& peers, std::string_view peer, std::string_view key) {
  const std::string id = trim_and_lowercase(peer);
  const std::string offered = trim_and_lowercase(key);
  if (id.empty() || offered.empty()) {
    return TrustCheckError::rejected("empty peer identifier or public key in TOFU check");
  }
  if (!is_pin_name(id)) return TrustCheckError::rejected(fmt::format("invalid peer identifier '{}' in TOFU check", id));
  if (auto pinned = peers.find(id); pinned != peers.end()) {
    // The stored text is compared as it stands, the offered key trimmed and lowercased, so a pin
    // must be stored in that form; emplace below stores it so.
    if (pinned->second == offered) return PinOutcome{id, false};
    return TrustCheckError::rejected(fmt::format(
        "TOFU key mismatch for '{}': pinned={}, received={} (refusing potential MITM key substitution)", id,
        pinned->second, offered));
  }
  peers.emplace(id, offered);
  return PinOutcome{id, true};
}

TrustResult<void> tofu_check_or_pin(std::string_view config_path, std::string_view peer, std::string_view key) {
  auto lock = lock_known_peers(config_path);
  if (!lock) return lock.error();
  // Tested before the store is read, so that blank input is rejected even when the file is
  // corrupted.
  if (trim_and_lowercase(peer).empty() || trim_and_lowercase(key).empty()) {
    return TrustCheckError::rejected("empty peer identifier or public key in TOFU check");
  }
  auto read = read_for_check(config_path);
  if (!read) return read.error();
  KnownPeers peers = *read;
  auto outcome = check_or_pin_in(peers, peer, key);
  if (!outcome) return outcome.error();
  if (!outcome->added) return {};
  // The lock taken above is still held, so the map written contains the pins that earlier lock
  // holders stored. If the write fails, the call fails too and the new key is not reported as
  // accepted.
  auto written = replace_file_atomically(known_peers_path(config_path), serialize_known_peers(peers));
  if (!written) return TrustCheckError::failed(written.error().message());
  return {};
}

TrustResult<void> check_pinned_sender(std::string_view config_path, std::string_view sender,
                                      std::optional<std::string_view> key) {
  const std::string address = trim_and_lowercase(sender);
  if (!key) return TrustCheckError::rejected(fmt::format("missing sender Ed25519 public key for '{}'", address));
  const std::string offered = trim_and_lowercase(*key);
  if (address.empty() || offered.empty()) {
    return TrustCheckError::rejected("empty sender address or public key in pinned identity check");
  }
  auto lock = lock_known_peers(config_path);
  if (!lock) return lock.error();
  auto peers = read_for_check(config_path);
  if (!peers) return peers.error();
  const std::string pin_key = std::string(kSigningKeyPrefix) + address;
  auto pinned = peers->find(pin_key);
  if (pinned == peers->end()) {
    return TrustCheckError::rejected(fmt::format(
        "sender '{}' has no pinned Ed25519 identity in local trust store (message was not received through this "
        "mailbox)",
        address));
  }
  if (pinned->second != offered) {
    return TrustCheckError::rejected(
        fmt::format("TOFU key mismatch for '{}': pinned={}, file={}", pin_key, pinned->second, offered));
  }
  return {};
}

}  // namespace zuvek::store
