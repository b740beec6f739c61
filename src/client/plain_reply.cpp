#include "client/plain_reply.h"

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "client/reply_text.h"
#include "platform/io_error.h"

namespace zuvek::client {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// Lines split at each line feed, one carriage return before it removed.
std::vector<std::string_view> head_lines(std::string_view head) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t lf = head.find('\n');
    std::string_view line = head.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) return lines;
    head.remove_prefix(lf + 1);
  }
}

bool equals_ignoring_case(std::string_view a, std::string_view b) { return ascii_lowercase(a) == ascii_lowercase(b); }

// The status of a head: the second word of its first line as a 16-bit number, 0 otherwise.
std::uint16_t status_of(std::string_view head) {
  const std::string_view first = head_lines(head).front();
  const std::vector<std::string_view> words = split_whitespace(first);
  if (words.size() < 2) return 0;
  auto value = parse_unsigned(words[1], 65535);
  return value ? static_cast<std::uint16_t>(*value) : 0;
}

// The first Content-Length line whose value is a usable number.
std::optional<std::uint64_t> content_length(std::string_view head) {
  for (std::string_view line : head_lines(head)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equals_ignoring_case(trim_whitespace(line.substr(0, colon)), "content-length")) continue;
    if (auto value = parse_unsigned(trim_whitespace(line.substr(colon + 1)), UINT64_MAX)) return *value;
  }
  return std::nullopt;
}

bool is_interim(std::uint16_t status) { return status >= 100 && status <= 199; }

// The bytes after every complete interim head at the front.
std::string_view skip_interim_heads(std::string_view received) {
  for (;;) {
    const std::size_t end = received.find(kHeadEnd);
    if (end == std::string_view::npos) return received;
    if (!is_interim(status_of(utf8_lossy(received.substr(0, end))))) return received;
    received.remove_prefix(end + kHeadEnd.size());
  }
}

Result<void> check_strictly(std::string_view received) {
  if (received.empty()) return platform::io_error(platform::kUnexpectedEof, "unexpected end of file");
  const std::size_t end = received.find(kHeadEnd);
  if (end == std::string_view::npos) return Error("malformed HTTP response headers");
  const std::string_view head = received.substr(0, end);
  if (auto bad = utf8_error(head)) return std::move(*bad);
  if (!head.starts_with("HTTP/")) return Error("invalid HTTP status line");
  const std::size_t body_bytes = received.size() - end - kHeadEnd.size();
  const std::vector<std::string_view> lines = head_lines(head);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) return malformed_header_error();
    if (!equals_ignoring_case(lines[i].substr(0, colon), "content-length")) continue;
    ZUVEK_TRY(std::uint64_t length, parse_unsigned(trim_whitespace(lines[i].substr(colon + 1)), UINT64_MAX));
    if (length > body_bytes) return platform::io_error(platform::kUnexpectedEof, "unexpected end of file");
  }
  return ok();
}

}  // namespace

Error malformed_header_error() { return Error("malformed HTTP header"); }

bool plain_reply_complete(std::string_view received) {
  received = skip_interim_heads(received);
  const std::size_t end = received.find(kHeadEnd);
  if (end == std::string_view::npos) return false;
  const std::string head = utf8_lossy(received.substr(0, end));
  const std::uint16_t status = status_of(head);
  // These statuses never carry a body, so the header block ends the reply.
  if (status == 204 || status == 304) return true;
  const auto length = content_length(head);
  return length && received.size() - end - kHeadEnd.size() >= *length;
}

Result<HttpReply> read_plain_reply(std::string_view received, bool strict) {
  received = skip_interim_heads(received);
  if (strict) ZUVEK_CHECK(check_strictly(received));
  // The reply may carry a token: a decoded copy is a secret buffer too. Valid text, the usual
  // case, needs no copy at all (a batch of mail is large).
  SecretString decoded;
  std::string_view text = received;
  if (!is_valid_utf8(received)) {
    decoded = utf8_lossy_secret(received);
    text = decoded.view();
  }
  const std::size_t end = text.find(kHeadEnd);
  if (end == std::string_view::npos) return HttpReply(status_of(text), {});
  return HttpReply(status_of(text.substr(0, end)), text.substr(end + kHeadEnd.size()));
}

}  // namespace zuvek::client
