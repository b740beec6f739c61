#include "watch/dead_letter.h"

#include "base/utc_time.h"
#include "json/writer.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/path.h"

namespace zuvek::watch {

SecretString dead_letter_line(const WebhookEnvelope& envelope, std::uint64_t failed_at_ms, std::uint16_t last_status,
                              std::string_view last_response, std::string_view reason) {
  json::Writer w;
  w.begin_object();
  w.key("envelope");
  write_envelope_sorted(w, envelope);
  w.key("failed_at");
  w.string(utc_timestamp_text(failed_at_ms));
  w.key("last_response");
  w.string(last_response);
  w.key("last_status");
  w.u64(last_status);
  w.key("reason");
  w.string(reason);
  w.end_object();
  return w.take_secret();
}

void append_dead_letter(const std::string& directory, const WebhookEnvelope& envelope, std::uint16_t last_status,
                        std::string_view last_response, std::string_view reason) {
  (void)platform::create_directories(directory);
  Result<platform::FileDescriptor> file = platform::open_file_append(platform::join_path(directory, kDeadLetterFile));
  if (!file) return;
  SecretString line = dead_letter_line(envelope, platform::system_time_ms(), last_status, last_response, reason);
  line += '\n';
  // One write, so that two appenders cannot interleave inside a line.
  (void)platform::write_all(*file, line.view());
}

}  // namespace zuvek::watch
