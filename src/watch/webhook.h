// Webhook delivery: the event POSTed by curl, up to six times, each request signed anew, with
// the URL, the token and the body in curl's configuration on its standard input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.h"
#include "watch/mail_delivery.h"
#include "watch/mail_event.h"

namespace zuvek::watch {

// What one request came back with.
struct WebhookAnswer {
  std::uint16_t status = 0;  // 0: no HTTP status
  std::string response;      // the body, or the failure text
  std::optional<std::uint64_t> retry_after;  // seconds, from a numeric Retry-After header
};

// curl's words after the program name for one request.
std::vector<std::string> webhook_arguments(std::string_view url, const WebhookEnvelope& envelope,
                                           std::string_view signature);

// The configuration text: url, the token header (CR, LF, '"' and '\\' removed) when there
// is a token, and the body.
SecretString webhook_config(std::string_view url, const std::optional<SecretString>& token, std::string_view body);

// The answer in curl's standard output (headers, body, then the status marker), taking the
// final header block after interim 1xx blocks.
WebhookAnswer parse_webhook_output(std::string_view output);

// The answer of a curl run: as parsed from its output, except that a run that failed without
// an HTTP status answers with its trimmed error output.
WebhookAnswer webhook_answer(bool exited_ok, std::string_view output, std::string_view error_output);

// The wait before request attempt_index + 1: 1, 2, 4, 8, 16 s, or the server's Retry-After
// (0 counting as 1, capped at 60).
std::uint64_t webhook_wait_secs(std::size_t attempt_index, std::optional<std::uint64_t> retry_after);

// Delivers the event, rewriting its attempt number per request. On failure the error line is
// written and a dead letter appended; a stop signal ends the request or wait under way at once.
TargetEnd deliver_webhook(const DeliveryRun& run, const DeliveryTargets& targets, MailEvent& event);

}  // namespace zuvek::watch
