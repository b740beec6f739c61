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

TrustResult<void> check_replay(std::string_view config_path, std::string_view ephemeral_pubkey, std::string_view nonce,
                               std::uint64_t msg_id) {
  auto lock = acquire_state_lock(config_dir(config_path), kSeenNoncesLockName);
  if (!lock) return TrustCheckError::failed(lock.error().message());
  const std::string key = trim_and_lowercase(ephemeral_pubkey) + ":" + trim_and_lowercase(nonce);
  const std::string path = seen_nonces_path(config_path);

  SeenNonces record;
  auto text = platform::read_file(path);
  if (text) {
    auto parsed = parse_seen_nonces(*text);
    if (!parsed) {
      return TrustCheckError::failed(
          fmt::format("corrupted nonce state file '{}': {}", display_path(path), parsed.error().message()));
    }
    record = std::move(parsed).value();
  } else if (const OsFailure* os = text.error().os(); !os || os->kind != "NotFound") {
    return TrustCheckError::failed(
        fmt::format("failed to read nonce state file '{}': {}", display_path(path), text.error().message()));
  }

  auto seen = std::find_if(record.begin(), record.end(), [&](const auto& entry) { return entry.first == key; });
  if (seen != record.end()) {
    if (seen->second == msg_id) return {};
    return TrustCheckError::rejected(fmt::format(
        "replayed E2EE (ephemeral_pubkey, nonce) detected: previously seen in msg_id={}, replayed in msg_id={}",
        seen->second, msg_id));
  }
  // One entry goes for each one added, so a longer record written by other means keeps its length.
  if (record.size() >= kSeenNoncesLimit) record.erase(record.begin());
  record.emplace_back(key, msg_id);
  auto written = replace_file_atomically(path, serialize_seen_nonces(record));
  if (!written) return TrustCheckError::failed(written.error().message());
  return {};
}

}  // namespace zuvek::store
