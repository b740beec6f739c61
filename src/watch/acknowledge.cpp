#include "watch/acknowledge.h"

#include <fmt/core.h>

#include "client/api_request.h"
#include "json/writer.h"
#include "platform/stop_signal.h"

namespace zuvek::watch {
namespace {

constexpr std::uint64_t kAcknowledgementGraceMs = 1000;

}  // namespace

std::string acknowledgement_body(std::span<const std::uint64_t> msg_ids) {
  json::Writer writer(json::Style::Compact);
  writer.begin_object();
  writer.key("msg_ids");
  writer.begin_array();
  for (std::uint64_t id : msg_ids) writer.u64(id);
  writer.end_array();
  writer.end_object();
  return writer.take();
}

WakeMode acknowledgement_mode(bool forever, bool saved_any, WakeMode effective) {
  return forever || saved_any ? effective : WakeMode::legacy;
}

bool acknowledge_messages(const platform::SocketAddress& server, std::uint64_t mailbox_id, std::string_view token,
                          std::span<const std::uint64_t> msg_ids, WakeMode mode) {
  if (msg_ids.empty()) return true;
  const std::string path = fmt::format("/v1/messages/{}?wake={}", mailbox_id, wake_mode_word(mode));
  // Cut at once, an acknowledgement the server has acted on would leave its deliveries without a
  // record; the grace still ends the run well before a daemon's stop turns to SIGKILL.
  platform::StopGrace grace(kAcknowledgementGraceMs);
  const client::RequestOutcome outcome =
      client::api_request_outcome(server, "DELETE", path, token, acknowledgement_body(msg_ids));
  // The server may have deleted the batch and its answer been lost: counted as taken, so that
  // the deliveries a stop cuts short are recorded (mail it still holds comes again meanwhile).
  if (outcome.answer_lost) return true;
  return outcome.reply && outcome.reply->status >= 200 && outcome.reply->status <= 299;
}

}  // namespace zuvek::watch
