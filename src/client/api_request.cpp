#include "client/api_request.h"

#include "base/server_host.h"
#include "base/text.h"
#include "client/curl_request.h"
#include "client/plain_http.h"
#include "client/request_checks.h"
#include "platform/env.h"
#include "platform/stop_signal.h"

namespace zuvek::client {

Road choose_road(const platform::SocketAddress& server) {
  if (server.is_unspecified()) return Road::https;
  if (server.is_loopback()) return Road::plain;
  // Read at every call: the variable may change between two requests of one run.
  const std::optional<std::string> insecure = platform::env_raw("ZUVEK_INSECURE_HTTP");
  if (insecure && (*insecure == "1" || ascii_lowercase(*insecure) == "true")) return Road::plain;
  return Road::https;
}

Result<HttpReply> api_request(const platform::SocketAddress& server, std::string_view method, std::string_view path,
                              std::optional<std::string_view> credential, std::optional<std::string_view> body,
                              const RetryPolicy& policy, std::size_t max_reply_bytes) {
  return api_request_outcome(server, method, path, credential, body, policy, max_reply_bytes).reply;
}

RequestOutcome api_request_outcome(const platform::SocketAddress& server, std::string_view method,
                                   std::string_view path, std::optional<std::string_view> credential,
                                   std::optional<std::string_view> body, const RetryPolicy& policy,
                                   std::size_t max_reply_bytes) {
  if (auto checked = check_request_fields(method, path, credential); !checked) return {std::move(checked).error()};
  // A bad host fails every attempt alike: refused before the first, with no sleeps.
  if (const auto host = get_server_host()) {
    if (auto checked = check_request_host(*host); !checked) return {std::move(checked).error()};
  }
  const Road road = choose_road(server);
  std::optional<Error> last;
  bool lost = false;
  const int attempts = policy.attempts < 1 ? 1 : policy.attempts;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    Attempt tried = [&] {
      if (road == Road::plain)
        return plain_http_attempt(server, method, path, credential, body, false,
                                  PlainLimits{policy.attempt_limit_ms, {}, max_reply_bytes});
      Result<HttpReply> reply = https_via_curl(server, method, path, credential, body, policy.attempt_limit_ms,
                                               max_reply_bytes);
      const Reach reach = curl_reach(reply);
      return Attempt{std::move(reply), reach};
    }();
    lost = lost || tried.reach == Reach::unanswered;
    if (tried.reply) return {std::move(tried.reply), lost};
    // A run that is stopping gives up at once: no retry, no sleep before it.
    if (platform::stop_signal_received() != 0) return {platform::stopped_error(), lost};
    last = std::move(tried.reply).error();
    platform::StopInterrupts interrupts;
    const std::uint64_t pause_ms = static_cast<std::uint64_t>(attempt + 1) * policy.sleep_step_ms;
    if (auto slept = platform::sleep_unless_stopped(pause_ms); !slept) return {std::move(slept).error(), lost};
  }
  return {std::move(*last), lost};
}

}  // namespace zuvek::client
