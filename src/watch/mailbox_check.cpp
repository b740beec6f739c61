#include "watch/mailbox_check.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "base/text.h"
#include "client/api_request.h"
#include "client/curl_request.h"
#include "client/plain_http.h"
#include "platform/clock.h"
#include "platform/io_error.h"
#include "platform/std_streams.h"
#include "platform/stop_signal.h"
#include "watch/one_line.h"

namespace zuvek::watch {
namespace {

constexpr std::uint64_t kWakeReceiveMs = 800;
constexpr std::uint64_t kAttemptMs = 10000;
constexpr std::uint16_t kNoMailHintSecs = 5;
constexpr std::string_view kPopHint = "use `zuvek wait --once` instead of polling `zuvek pop` in a loop";

// A fatal answer that is also written to standard error before the run ends with it.
Error reported(std::string text) {
  platform::write_stderr(fmt::format("zuvek error: {}\n", text));
  return Error(std::move(text));
}

enum class Request { none, probe, fetch };

Result<client::HttpReply> direct_attempt(const MailboxAccess& access, const std::string& path,
                                         const std::optional<platform::Deadline>& deadline) {
  const std::uint64_t limit = deadline ? std::min(kAttemptMs, deadline->remaining_ms()) : kAttemptMs;
  if (limit == 0) return platform::io_error(platform::kTimedOut, "timed out");
  if (client::choose_road(access.server) == client::Road::plain) {
    client::PlainLimits limits;
    limits.outer = platform::Deadline::after_ms(limit);
    limits.max_reply_bytes = client::kMaxMailboxReplyBytes;
    return client::plain_http_exchange(access.server, "GET", path, access.token, std::nullopt, true, limits);
  }
  return client::https_via_curl(access.server, "GET", path, access.token, std::nullopt, limit,
                                client::kMaxMailboxReplyBytes);
}

Result<CheckResult> judge_status(const MailboxAccess& access, const client::HttpReply& reply, CheckResult result) {
  // Only the refusals show the body; a batch's body is never copied for it.
  const auto body = [&reply] { return notice_text(trim_whitespace(reply.body.view())); };
  const std::uint16_t status = reply.status;
  if (status == 200) {
    auto response = parse_poll_response(reply.body.view());
    if (!response) return Error::msg("invalid poll response JSON: {}", response.error());
    result.succeeded = true;
    result.response = std::move(response).value();
    return result;
  }
  if (status == 204) {
    result.succeeded = true;
    result.hint_secs = std::max(result.hint_secs, kNoMailHintSecs);
    return result;
  }
  if (status == 401 || status == 403 || status == 404 || status == 410) {
    return reported(fmt::format("poll rejected by server ({}): {}", status, body()));
  }
  if (status == 429) {
    if (!access.pop_mode) {
      result.hint_secs = std::max(result.hint_secs, kNoMailHintSecs);
      return result;
    }
    const std::string shown = body();
    if (shown.empty()) return reported(fmt::format("poll cooldown active (429; {})", kPopHint));
    return reported(fmt::format("poll cooldown active (429): {} ({})", shown, kPopHint));
  }
  if ((status == 408 || (status >= 500 && status <= 599)) && !access.pop_mode) {
    result.failure_text = fmt::format("poll failed ({})", status);
    return result;
  }
  return reported(fmt::format("poll failed ({}): {}", status, body()));
}

}  // namespace

bool is_transient_poll_error(const Error& error) {
  if (const OsFailure* os = error.os()) {
    static constexpr std::array<std::string_view, 9> kinds{
        "ConnectionRefused", "ConnectionReset", "HostUnreachable", "NetworkUnreachable", "ConnectionAborted",
        "BrokenPipe",        "TimedOut",        "Interrupted",     "UnexpectedEof"};
    return std::find(kinds.begin(), kinds.end(), os->kind) != kinds.end();
  }
  if (const CurlFailure* curl = error.curl()) {
    if (!curl->code) return false;
    switch (*curl->code) {
      case 5: case 6: case 7: case 18: case 28: case 52: case 55: case 56: case 92: return true;
      case 35: {
        const std::string text = ascii_lowercase(curl->text);
        return text.find("connection reset") != std::string::npos || text.find("unexpected eof") != std::string::npos ||
               text.find("connection aborted") != std::string::npos;
      }
      default: return false;
    }
  }
  return false;
}

Result<CheckResult> check_mailbox(const MailboxAccess& access, WakeMode mode,
                                  const std::optional<platform::Deadline>& deadline) {
  CheckResult result;
  Request request = Request::fetch;
  if (access.socket) {
    const WakeDatagram datagram =
        build_wake_datagram(access.mailbox_id, platform::system_time_ms(), mode, access.token_digest);
    const std::uint64_t wait_ms = deadline ? std::min(kWakeReceiveMs, deadline->remaining_ms()) : kWakeReceiveMs;
    ZUVEK_TRY(std::optional<WakeReply> reply,
              wake_exchange(*access.socket, datagram, wake_destination(access.server), wait_ms));
    if (reply) {
      result.hint_secs = reply->seconds;
      if (reply->kind == 0 || (reply->kind == 1 && reply->pending == 0)) {
        result.succeeded = true;
        return result;
      }
      if (reply->kind == 1) request = Request::probe;
      if (reply->kind == 2) {
        if (!access.pop_mode) return result;
        return reported(fmt::format("poll cooldown active (retry after ~{}s; {})", std::max<std::uint16_t>(reply->seconds, 1),
                                    kPopHint));
      }
    }
  }
  const std::string_view word = wake_mode_word(mode);
  const std::string path = request == Request::probe
                               ? fmt::format("/v1/messages/{}?probe=1&wake={}", access.mailbox_id, word)
                               : fmt::format("/v1/messages/{}?wake={}", access.mailbox_id, word);
  auto reply = access.pop_mode ? client::api_request(access.server, "GET", path, access.token, std::nullopt, {},
                                                    client::kMaxMailboxReplyBytes)
                               : direct_attempt(access, path, deadline);
  if (!reply) {
    if (platform::stop_signal_received() != 0 && platform::has_io_kind(reply.error(), platform::kInterrupted)) {
      return std::move(reply).error();
    }
    // The run ends with the failure's text, as every other ending of a check does.
    if (access.pop_mode || !is_transient_poll_error(reply.error())) return Error(reply.error().message());
    result.failure_text = reply.error().message();
    return result;
  }
  return judge_status(access, *reply, std::move(result));
}

}  // namespace zuvek::watch
