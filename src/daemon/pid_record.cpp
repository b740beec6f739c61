#include "daemon/pid_record.h"

#include <array>
#include <limits>

#include "base/address.h"
#include "base/decimal.h"
#include "base/text.h"
#include "base/utf8.h"
#include "json/record.h"
#include "json/writer.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "store/paths.h"

namespace zuvek::daemon {
namespace {

Result<void> read_pid(json::Reader& reader, DaemonPidRecord& record) {
  ZUVEK_TRY(std::uint64_t pid, reader.read_u64());
  if (pid > std::numeric_limits<std::uint32_t>::max()) {
    return reader.error(fmt::format("invalid value: integer `{}`, expected u32", pid));
  }
  record.pid = static_cast<std::uint32_t>(pid);
  return {};
}

const std::array<json::Field<DaemonPidRecord>, 4> kFields{{
    {"pid", true, read_pid},
    {"email", true, json::read_member<&DaemonPidRecord::email>},
    {"mailbox_id", true, json::read_member<&DaemonPidRecord::mailbox_id>},
    {"config_path", true, json::read_member<&DaemonPidRecord::config_path>},
}};

Result<DaemonPidRecord> read_pid_record(json::Reader& reader) {
  return json::read_record(reader, "struct DaemonPidRecord", kFields);
}

}  // namespace

std::string serialize_daemon_pid_record(const DaemonPidRecord& record) {
  json::Writer writer(json::Style::Compact);
  writer.begin_object();
  writer.key("pid");
  writer.u64(record.pid);
  writer.key("email");
  writer.string(record.email);
  writer.key("mailbox_id");
  writer.u64(record.mailbox_id);
  writer.key("config_path");
  writer.string(record.config_path);
  writer.end_object();
  return writer.take();
}

Result<DaemonPidRecord> parse_daemon_pid_record(std::string_view text) {
  return json::parse_document(text, read_pid_record);
}

std::optional<std::uint32_t> parse_legacy_pid(std::string_view text) {
  auto pid = parse_unsigned_decimal(text);
  if (!pid || *pid == 0 || *pid > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*pid);
}

Result<std::optional<LoadedDaemonRecord>> read_daemon_pid_record(const std::string& pid_path,
                                                                 const std::optional<DaemonIdentityKey>& key,
                                                                 bool allow_legacy, bool strict) {
  const std::string shown = store::display_path(pid_path);
  auto bytes = platform::read_file(pid_path);
  if (!bytes) {
    if (platform::is_not_found(bytes.error())) return std::optional<LoadedDaemonRecord>();
    return Error::msg("failed to read daemon pid file '{}': {}", shown, bytes.error());
  }
  const std::string text = to_utf8_lossy(*bytes);
  const std::string_view trimmed = trim_whitespace(text);
  if (trimmed.empty()) return std::optional<LoadedDaemonRecord>();

  auto record = parse_daemon_pid_record(trimmed);
  if (!record) {
    if (allow_legacy) {
      if (auto pid = parse_legacy_pid(trimmed)) {
        return std::optional<LoadedDaemonRecord>(LoadedDaemonRecord{pid_path, std::move(*bytes), *pid, true});
      }
    }
    return Error::msg("corrupted or unrecognized daemon pid file '{}'", shown);
  }
  if (record->pid == 0) return Error::msg("corrupted daemon pid record '{}': pid must be non-zero", shown);
  auto email = local_mailbox_address(record->email);
  if (!email) return Error::msg("corrupted daemon pid record '{}': {}", shown, email.error());
  if (key && record->mailbox_id == key->mailbox_id && *email == key->email) {
    return std::optional<LoadedDaemonRecord>(LoadedDaemonRecord{pid_path, std::move(*bytes), record->pid, false});
  }
  if (!strict) return std::optional<LoadedDaemonRecord>();
  return Error::msg("daemon pid record '{}' belongs to '{}' (mailbox_id={}), not the active identity", shown, *email,
                    record->mailbox_id);
}

Result<std::optional<LoadedDaemonRecord>> load_daemon_record(std::string_view config_path,
                                                             const std::optional<DaemonIdentityKey>& key) {
  const DaemonFilePaths paths = daemon_pid_and_log_paths(config_path, key);
  ZUVEK_TRY(auto primary, read_daemon_pid_record(paths.pid_path, key, !key.has_value(), true));
  if (primary || !paths.legacy_pid_path) return primary;
  return read_daemon_pid_record(*paths.legacy_pid_path, key, true, false);
}

}  // namespace zuvek::daemon
