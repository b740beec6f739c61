// What one send is asked to do, the own mail domain, and the report a send to one recipient
// returns (a map, so its keys print in ascending order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"
#include "platform/socket_address.h"

namespace zuvek::messaging {

struct ThreadFields {
  std::optional<std::string> in_reply_to;
  std::optional<std::string> receipt;  // "seen" or "accepted"
  std::optional<std::string> next;     // already lowercased by the front
  bool broadcast = false;
};

// Borrowed for the duration of the send; text is the caller's wiped body.
struct SendRequest {
  ThreadFields thread;
  bool require_next = false;
  platform::SocketAddress server;
  std::string config_path;
  std::string to;  // as the user wrote it
  std::string subject;
  std::string_view text;
};

using SendReport = json::Value;

// The receipt word, its in_reply_to and the next keyword, checked in that order before the send
// does anything else.
Result<void> check_thread_fields(const ThreadFields& thread);

// Sets "message_id" always, "in_reply_to", "receipt" and "next" when present and "broadcast"
// only when true; a value that is not an object is left alone.
void insert_thread_fields(json::Value& result, std::string_view message_id, const ThreadFields& thread);

// The identity email's domain, lowercased; the built-in mail host, unchanged, without one.
std::string own_mail_domain(const std::optional<std::string>& email);

// "send failed ({}) [from={}, to={}, config={}]: {}"; a blank sender shows as "<unknown>".
std::string send_failure_text(std::uint16_t status, std::optional<std::string_view> sender,
                              std::string_view recipient, std::string_view config_path, std::string_view body);

}  // namespace zuvek::messaging
