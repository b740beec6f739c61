// dead-letter.jsonl in the inbox directory: one line for every event whose delivery failed
// for good, appended and never read back. Writing it never fails its caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "watch/mail_event.h"

namespace zuvek::watch {

inline constexpr std::string_view kDeadLetterFile = "dead-letter.jsonl";

// The line (without its line feed): envelope, failed_at, last_response, last_status and
// reason, with every key sorted, the envelope's and its data's too.
SecretString dead_letter_line(const WebhookEnvelope& envelope, std::uint64_t failed_at_ms, std::uint16_t last_status,
                              std::string_view last_response, std::string_view reason);

// Creates the directory when missing and appends the line at the current time in one write
// to a 0600 file; every failure is silent.
void append_dead_letter(const std::string& directory, const WebhookEnvelope& envelope, std::uint16_t last_status,
                        std::string_view last_response, std::string_view reason);

}  // namespace zuvek::watch
