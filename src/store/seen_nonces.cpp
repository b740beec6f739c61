/*
 * Keeps a JSON list of message keys so that a pair of ephemeral key and nonce coming back under
 * another message id is refused. check_replay goes through one full round: take the lock, read the
 * list, decide in memory, write the list back if it grew. The decision itself, check_or_record_in,
 * touches no file, so a caller holding the lock can run it many times between one read and one
 * write. Order in the list is age, which the dropping at the limit relies on.
 */
#include "store/seen_nonces.h"

#include <algorithm>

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

Result<std::pair<std::string, std::uint64_t>> read_pair(json::Reader& reader) {
  auto next = reader.peek_non_blank();
  if (!next) return reader.error("EOF while parsing a value");
  if (*next != '[') return reader.invalid_type_here("a pair of key and message id");
  ZUVEK_CHECK(reader.enter());
  reader.bump();
  std::pair<std::string, std::uint64_t> entry;
  ZUVEK_TRY(bool has_key, reader.next_item(true));
  if (!has_key) return reader.error("invalid length 0, expected a pair of key and message id");
  ZUVEK_TRY(entry.first, reader.read_string());
  ZUVEK_TRY(bool has_id, reader.next_item(false));
  if (!has_id) return reader.error("invalid length 1, expected a pair of key and message id");
  ZUVEK_TRY(entry.second, reader.read_u64());
  // Surplus items are skipped but counted, so the error gives the real length: ["k",1,2,3] starts
  // at 2, skips two and reports "invalid length 4". A malformed surplus item fails with its own
  // error first.
  std::size_t length = 2;
  for (;;) {
    ZUVEK_TRY(bool more, reader.next_item(false));
    if (!more) break;
    ZUVEK_CHECK(reader.skip_value());
    ++length;
  }
  if (length != 2) return reader.error(fmt::format("invalid length {}, expected a pair of key and message id", length));
  reader.leave();
  return entry;
}

Result<SeenNonces> read_record(json::Reader& reader) { return reader.read_list(read_pair); }

}  // namespace

std::string seen_nonces_path(std::string_view config_path) {
  return platform::join_path(config_dir(config_path), "seen_nonces.json");
}

// The length is not checked against kSeenNoncesLimit, and repeated keys are kept as they stand.
Result<SeenNonces> parse_seen_nonces(std::string_view text) { return json::parse_document(text, read_record); }

std::string serialize_seen_nonces(const SeenNonces& record) {
  json::Writer writer(json::Style::Compact);
  writer.begin_array();
  for (const auto& [key, msg_id] : record) {
    writer.begin_array();
    writer.string(key);
    writer.u64(msg_id);
    writer.end_array();
  }
  writer.end_array();
  return writer.take();
}

// Both parts are normalised so that other letter case or outer blanks give the same key: " AB "
// and "Cd" become "ab:cd". Lookups compare whole keys, so each key must be built here.
std::string replay_key(std::string_view ephemeral_pubkey, std::string_view nonce) {
  return trim_and_lowercase(ephemeral_pubkey) + ":" + trim_and_lowercase(nonce);
}

TrustResult<SeenNonces> read_replay_record(std::string_view config_path) {
  const std::string path = seen_nonces_path(config_path);
  auto text = platform::read_file(path);
  if (!text) {
    // Only a missing file means an empty record. Were other read failures taken the same way,
    // pairs already seen would pass as new.
    if (const OsFailure* os = text.error().os(); os && os->kind == "NotFound") return SeenNonces{};
    return TrustCheckError::failed(
        fmt::format("failed to read nonce state file '{}': {}", display_path(path), text.error().message()));
  }
  auto parsed = parse_seen_nonces(*text);
  if (!parsed) {
    return TrustCheckError::failed(
        fmt::format("corrupted nonce state file '{}': {}", display_path(path), parsed.error().message()));
  }
  return std::move(parsed).value();
}

TrustResult<ReplayOutcome> check_or_record_in(SeenNonces& record, const std::string& key, std::uint64_t msg_id) {
  // The search runs from the oldest entry, so with a repeated key the oldest one's id decides.
  auto seen = std::find_if(record.begin(), record.end(), [&](const auto& entry) { return entry.first == key; });
  if (seen != record.end()) {
    // The same message fetched again is no replay; added stays false, which tells the caller there
    // is nothing to write.
    if (seen->second == msg_id) return ReplayOutcome{};
    return TrustCheckError::rejected(fmt::format(
        "replayed E2EE (ephemeral_pubkey, nonce) detected: previously seen in msg_id={}, replayed in msg_id={}",
        seen->second, msg_id));
  }
  ReplayOutcome outcome{true, std::nullopt};
  // One entry goes for each one added, so a longer record written by other means keeps its length.
  if (record.size() >= kSeenNoncesLimit) {
    // The key is moved out before erase destroys its entry. At 2048 entries the front one goes and
    // the new one makes 2048 again.
    outcome.evicted = std::move(record.front().first);
    record.erase(record.begin());
  }
  record.emplace_back(key, msg_id);
  return outcome;
}

TrustResult<void> check_replay(std::string_view config_path, std::string_view ephemeral_pubkey, std::string_view nonce,
                               std::uint64_t msg_id) {
  // Held until return, so no other holder of this lock can write between the read and the
  // replacement.
  auto lock = acquire_state_lock(config_dir(config_path), kSeenNoncesLockName);
  if (!lock) return TrustCheckError::failed(lock.error().message());
  auto read = read_replay_record(config_path);
  if (!read) return read.error();
  SeenNonces record = std::move(read).value();
  auto outcome = check_or_record_in(record, replay_key(ephemeral_pubkey, nonce), msg_id);
  if (!outcome) return outcome.error();
  if (!outcome->added) return {};
  // A new pair is accepted only once it is on disk; if the write fails, the result is Failed
  // although the pair was added in memory.
  auto written = replace_file_atomically(seen_nonces_path(config_path), serialize_seen_nonces(record));
  if (!written) return TrustCheckError::failed(written.error().message());
  return {};
}

}  // namespace zuvek::store
