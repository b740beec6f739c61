#include "watch/webhook.h"

#include <fmt/core.h>

#include "base/text.h"
#include "client/curl_request.h"
#include "client/reply_text.h"
#include "client/url_host.h"
#include "platform/child_process.h"
#include "platform/io_error.h"
#include "platform/process_io.h"
#include "platform/stop_signal.h"
#include "platform/std_streams.h"
#include "store/paths.h"
#include "watch/dead_letter.h"
#include "watch/one_line.h"

namespace zuvek::watch {
namespace {

constexpr std::string_view kStatusMarker = "\n__WH_CODE__:";
constexpr std::size_t kMaxRequests = 6;
constexpr std::uint64_t kWaitTable[] = {1, 2, 4, 8, 16};
constexpr std::uint64_t kMaxServerWait = 60;
// As on the request road: a receiver cannot make the waiter hold more than this.
constexpr std::size_t kMaxOutputBytes = 2 * 1024 * 1024;

std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<std::uint16_t> status_number(std::string_view text) {
  auto n = client::parse_unsigned(trim_whitespace(text), 65535);
  if (!n) return std::nullopt;
  return static_cast<std::uint16_t>(*n);
}

std::optional<std::uint16_t> status_of_line(std::string_view line) {
  const std::vector<std::string_view> words = client::split_whitespace(line);
  if (words.size() < 2) return std::nullopt;
  return status_number(words[1]);
}

std::optional<std::uint64_t> retry_after_of(std::string_view headers) {
  while (!headers.empty()) {
    const std::size_t lf = headers.find('\n');
    const std::string_view line = headers.substr(0, lf);
    headers = lf == std::string_view::npos ? std::string_view() : headers.substr(lf + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (ascii_lowercase(trim_whitespace(line.substr(0, colon))) != "retry-after") continue;
    if (auto n = client::parse_unsigned(trim_whitespace(line.substr(colon + 1)), UINT64_MAX)) return *n;
  }
  return std::nullopt;
}

// One request; its answer, whatever happened, or none when a stop signal cut it short.
std::optional<WebhookAnswer> run_request(const DeliveryTargets& targets, std::string_view url,
                                         const WebhookEnvelope& envelope, std::string_view body,
                                         std::string_view signature) {
  Result<platform::ChildProcess> curl = client::start_curl(webhook_arguments(url, envelope, signature));
  if (!curl) return WebhookAnswer{0, "failed to invoke curl", std::nullopt};

  platform::ChildOutputLimits limits;
  limits.max_output = kMaxOutputBytes;
  Result<platform::ChildOutput> output = [&] {
    const SecretString config = webhook_config(url, targets.webhook_token, body);
    platform::StopInterrupts interrupts;
    return platform::exchange_with_child(*curl, config.view(), limits);
  }();
  if (!output || output->end != platform::ChildOutputEnd::closed) curl->kill();
  Result<platform::ExitStatus> status = curl->wait();
  if (!output && platform::has_io_kind(output.error(), platform::kInterrupted)) return std::nullopt;
  if (!output || !status) return WebhookAnswer{0, "failed to wait on curl", std::nullopt};
  // A reply cut at the bound still has its status line ahead of the body.
  const bool too_big = output->end == platform::ChildOutputEnd::output_too_big;
  if (too_big) output->output.resize(kMaxOutputBytes);
  const bool exited_ok = status->success() || too_big;
  return webhook_answer(exited_ok, output->output.view(), output->error);
}

// Sleeps the wait before the next request; false when a stop signal cut it short.
bool wait_before_retry(std::uint64_t secs) {
  platform::StopInterrupts interrupts;
  return platform::sleep_unless_stopped(secs * 1000).has_value();
}

TargetEnd fail(const DeliveryRun& run, const MailEvent& event, const WebhookAnswer& answer,
               std::string_view reason, std::string text) {
  append_dead_letter(std::string(run.inbox_dir), event.envelope, answer.status, answer.response, reason);
  platform::write_stderr(fmt::format("zuvek error: {} (msg_id={}, full message preserved at '{}')\n", text,
                                     event.envelope.data.msg_id, store::display_path(event.file_path)));
  return TargetEnd{std::move(text)};
}

}  // namespace

std::vector<std::string> webhook_arguments(std::string_view url, const WebhookEnvelope& envelope,
                                           std::string_view signature) {
  // -q first: a user's .curlrc must not add options of its own; the URL is in the configuration.
  std::vector<std::string> words = {"-q", "-sS"};
  if (auto host = client::host_of_url(url); host && client::is_loopback_host(*host)) {
    words.push_back("--noproxy");
    words.push_back("*");
  }
  for (const char* word : {"--max-time", "10", "-D", "-", "-w", "\n__WH_CODE__:%{http_code}", "-X", "POST", "-H",
                           "Content-Type: application/json; charset=utf-8"})
    words.push_back(word);
  for (std::string header : {fmt::format("X-Zuvek-Event: {}", envelope.event_type),
                             fmt::format("X-Zuvek-Event-Id: {}", envelope.event_id),
                             fmt::format("X-Zuvek-Attempt: {}", envelope.attempt),
                             fmt::format("X-Zuvek-Key-Id: {}", envelope.key_id),
                             fmt::format("X-Zuvek-Signature: {}", signature)}) {
    words.push_back("-H");
    words.push_back(std::move(header));
  }
  words.push_back("--config");
  words.push_back("-");
  return words;
}

SecretString webhook_config(std::string_view url, const std::optional<SecretString>& token, std::string_view body) {
  SecretString text("url = \"");
  text += client::curl_config_escape(url).view();
  text += "\"\n";
  if (token) {
    text += "header = \"X-Wake-Token: ";
    for (char c : token->view()) {
      if (c != '\r' && c != '\n' && c != '"' && c != '\\') text += c;
    }
    text += "\"\n";
  }
  text += "data-binary = \"";
  text += client::curl_config_escape(body).view();
  text += "\"\n";
  return text;
}

WebhookAnswer parse_webhook_output(std::string_view raw) {
  const std::string text = client::utf8_lossy(raw);
  std::string_view part = text;
  std::string_view status_text = "0";
  if (const std::size_t marker = part.rfind(kStatusMarker); marker != std::string_view::npos) {
    status_text = part.substr(marker + kStatusMarker.size());
    part = part.substr(0, marker);
  }
  if (part.ends_with('\r')) part.remove_suffix(1);
  while (part.size() >= 5 && part.starts_with("HTTP/")) {
    const std::vector<std::string_view> words = client::split_whitespace(first_line(part));
    if (words.size() < 2 || !words[1].starts_with('1')) break;
    const std::size_t end = part.find("\r\n\r\n");
    if (end == std::string_view::npos) break;
    part.remove_prefix(end + 4);
  }
  std::string_view headers = part;
  std::string_view body;
  if (std::size_t split = part.find("\r\n\r\n"); split != std::string_view::npos) {
    headers = part.substr(0, split);
    body = part.substr(split + 4);
  } else if (split = part.find("\n\n"); split != std::string_view::npos) {
    headers = part.substr(0, split);
    body = part.substr(split + 2);
  }
  WebhookAnswer answer;
  std::optional<std::uint16_t> status = status_number(status_text);
  if (!status || *status == 0) status = status_of_line(first_line(headers));
  answer.status = status.value_or(0);
  answer.retry_after = retry_after_of(headers);
  answer.response = std::string(body);
  return answer;
}

WebhookAnswer webhook_answer(bool exited_ok, std::string_view output, std::string_view error_output) {
  WebhookAnswer answer;
  if (exited_ok || !output.empty()) answer = parse_webhook_output(output);
  // A failed connect still prints the write-out marker ("000"): the reason is in curl's errors.
  if (!exited_ok && answer.status == 0) answer.response = std::string(trim_whitespace(client::utf8_lossy(error_output)));
  return answer;
}

std::uint64_t webhook_wait_secs(std::size_t attempt_index, std::optional<std::uint64_t> retry_after) {
  if (retry_after) return *retry_after == 0 ? 1 : std::min(*retry_after, kMaxServerWait);
  return kWaitTable[std::min<std::size_t>(attempt_index, std::size(kWaitTable) - 1)];
}

TargetEnd deliver_webhook(const DeliveryRun& run, const DeliveryTargets& targets, MailEvent& event) {
  const std::string& url = *targets.webhook_url;
  WebhookAnswer answer;
  for (std::size_t i = 0; i < kMaxRequests; ++i) {
    event.envelope.attempt = static_cast<std::uint32_t>(i + 1);
    const SecretString body = serialize_webhook_envelope(event.envelope);
    const std::string signature = sign_envelope(signer_of(run), body.view());
    std::optional<WebhookAnswer> got = run_request(targets, url, event.envelope, body.view(), signature);
    if (!got) return TargetEnd::cut_short();
    answer = std::move(*got);
    if (answer.status >= 200 && answer.status <= 299) return {};
    const std::string shown = notice_text(answer.response);
    if (answer.status >= 400 && answer.status <= 499 && answer.status != 408 && answer.status != 429)
      return fail(run, event, answer, "permanent_4xx",
                  fmt::format("webhook permanent failure ({}): {}", answer.status, shown));
    if (i + 1 == kMaxRequests) break;
    if (!wait_before_retry(webhook_wait_secs(i, answer.retry_after))) return TargetEnd::cut_short();
  }
  return fail(run, event, answer, "retries_exhausted",
              fmt::format("webhook retries exhausted after {} attempts (last status={})", event.envelope.attempt,
                          answer.status));
}

}  // namespace zuvek::watch
