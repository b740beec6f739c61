#include "client/plain_reply.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "client/reply_text.h"
#include "platform/io_error.h"

namespace zuvek::client {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// Calls each(line) for the lines of a head, split at each line feed with one carriage return
// before it removed, until it returns false. A head of millions of lines is walked, not listed.
template <class Each>
void for_each_line(std::string_view head, Each each) {
  for (;;) {
    const std::size_t lf = head.find('\n');
    std::string_view line = head.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!each(line) || lf == std::string_view::npos) return;
    head.remove_prefix(lf + 1);
  }
}

bool is_content_length(std::string_view name) {
  constexpr std::string_view kName = "content-length";
  return name.size() == kName.size() && std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// Where "\r\n\r\n" begins at or after from. It is found by its line feeds, which even a
// hostile reply cannot make as common as its carriage returns without ending the head.
std::size_t find_head_end(std::string_view text, std::size_t from) {
  for (std::size_t at = from + 3; at < text.size(); ++at) {
    const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
    if (lf == nullptr) return std::string_view::npos;
    at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    if (text.substr(at - 3, 4) == kHeadEnd) return at - 3;
  }
  return std::string_view::npos;
}

// The second whitespace-separated word of a line, empty when it has none. A reply can hold a
// great many interim heads, so a line of ASCII, the usual case, is split without a word list.
std::string_view second_word(std::string_view line) {
  if (!std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const std::vector<std::string_view> words = split_whitespace(line, 2);
    return words.size() < 2 ? std::string_view() : words[1];
  }
  const auto white = [](char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; };
  std::size_t at = 0;
  const auto skip = [&](bool whites) {
    while (at < line.size() && white(line[at]) == whites) ++at;
  };
  skip(true);
  skip(false);
  skip(true);
  const std::size_t start = at;
  skip(false);
  return line.substr(start, at - start);
}

// The status of a head: the second word of its first line as a 16-bit number, 0 otherwise.
// Bytes that are not UTF-8 split no words, so the raw line serves as well as its decoding.
std::uint16_t status_of(std::string_view head) {
  const std::string_view first = head.substr(0, head.find('\n'));
  auto value = parse_unsigned(second_word(first), 65535);
  return value ? static_cast<std::uint16_t>(*value) : 0;
}

// The first Content-Length line whose value is a usable number. The raw bytes give what their
// decoding would: a name or a number holding a byte that is not UTF-8 is no match either way,
// and trimming stops at such a byte as it stops at the U+FFFD that replaces it.
std::optional<std::uint64_t> content_length(std::string_view head) {
  std::optional<std::uint64_t> found;
  for_each_line(head, [&found](std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_content_length(trim_whitespace(line.substr(0, colon)))) return true;
    if (auto value = parse_unsigned(trim_whitespace(line.substr(colon + 1)), UINT64_MAX)) found = *value;
    return !found;
  });
  return found;
}

bool is_interim(std::uint16_t status) { return status >= 100 && status <= 199; }

// The bytes after every complete interim head at the front.
std::string_view skip_interim_heads(std::string_view received) {
  for (;;) {
    const std::size_t end = find_head_end(received, 0);
    if (end == std::string_view::npos) return received;
    if (!is_interim(status_of(received.substr(0, end)))) return received;
    received.remove_prefix(end + kHeadEnd.size());
  }
}

Result<void> check_strictly(std::string_view received) {
  if (received.empty()) return platform::io_error(platform::kUnexpectedEof, "unexpected end of file");
  const std::size_t end = find_head_end(received, 0);
  if (end == std::string_view::npos) return Error("malformed HTTP response headers");
  const std::string_view head = received.substr(0, end);
  if (auto bad = utf8_error(head)) return std::move(*bad);
  if (!head.starts_with("HTTP/")) return Error("invalid HTTP status line");
  const std::size_t body_bytes = received.size() - end - kHeadEnd.size();
  Result<void> verdict = ok();
  bool first = true;
  for_each_line(head, [&](std::string_view line) {
    if (std::exchange(first, false)) return true;  // the status line
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      verdict = malformed_header_error();
      return false;
    }
    if (!is_content_length(line.substr(0, colon))) return true;
    auto length = parse_unsigned(trim_whitespace(line.substr(colon + 1)), UINT64_MAX);
    if (!length) {
      verdict = std::move(length).error();
      return false;
    }
    if (*length > body_bytes) {
      verdict = platform::io_error(platform::kUnexpectedEof, "unexpected end of file");
      return false;
    }
    return true;
  });
  return verdict;
}

}  // namespace

Error malformed_header_error() { return Error("malformed HTTP header"); }

bool plain_reply_complete(std::string_view received) { return PlainReplyProgress().complete(received); }

bool PlainReplyProgress::complete(std::string_view received) {
  while (!final_head_) {
    // The end may straddle the bytes searched before and the new ones.
    const std::size_t from = std::max(head_start_, searched_ >= 3 ? searched_ - 3 : 0);
    const std::size_t end = find_head_end(received, from);
    if (end == std::string_view::npos) {
      searched_ = received.size();
      return false;
    }
    const std::string_view head = received.substr(head_start_, end - head_start_);
    const std::uint16_t status = status_of(head);
    if (!is_interim(status)) {
      final_head_ = true;
      body_start_ = end + kHeadEnd.size();
      // These statuses never carry a body, so the header block ends the reply.
      body_bytes_ = status == 204 || status == 304 ? std::optional<std::uint64_t>(0) : content_length(head);
      break;
    }
    head_start_ = searched_ = end + kHeadEnd.size();
  }
  return body_bytes_ && received.size() - body_start_ >= *body_bytes_;
}

std::size_t PlainReplyProgress::forget_interim_heads() {
  const std::size_t dropped = head_start_;
  head_start_ = 0;
  searched_ -= dropped;
  if (final_head_) body_start_ -= dropped;
  return dropped;
}

Result<HttpReply> read_plain_reply(std::string_view received, bool strict) {
  return read_plain_reply(SecretString(received), 0, strict);
}

Result<HttpReply> read_plain_reply(SecretString received, std::size_t start, bool strict) {
  const std::string_view reply = skip_interim_heads(received.view().substr(start));
  if (strict) ZUVEK_CHECK(check_strictly(reply));
  // Only the body is decoded: the head's end and its status are the same in its raw bytes.
  const std::size_t end = find_head_end(reply, 0);
  if (end == std::string_view::npos) return HttpReply(status_of(reply), std::string_view());
  const std::uint16_t status = status_of(reply.substr(0, end));
  received.erase_front(static_cast<std::size_t>(reply.data() - received.data()) + end + kHeadEnd.size());
  if (!is_valid_utf8(received.view())) utf8_lossy_in_place(received);
  return HttpReply(status, std::move(received));
}

}  // namespace zuvek::client
