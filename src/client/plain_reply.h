// Reading a plain HTTP/1.1 reply from the bytes received: when it is complete, and what it
// says, leniently (status 0 when unreadable) or strictly (a malformed reply is an error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "client/http_reply.h"

namespace zuvek::client {

// True once the received bytes hold a whole reply: the header block and as many body bytes as
// its first usable Content-Length announces, or just the header block for a status that never
// has a body (1xx heads are skipped, 204, 304). Otherwise the reply ends when the server closes.
bool plain_reply_complete(std::string_view received);

// plain_reply_complete for bytes that grow as they arrive, in time linear in their size: each
// call resumes the search for a head's end where the last one stopped and decodes each head
// once. Every call must see the earlier bytes unchanged, with any new ones appended (less those
// that forget_interim_heads gave to drop).
class PlainReplyProgress {
 public:
  bool complete(std::string_view received);
  // Where the reply begins after the interim heads seen so far: read_plain_reply of the bytes
  // from there reads what it reads of them all, without decoding those heads again.
  std::size_t reply_start() const { return head_start_; }
  // For a caller that drops the bytes before reply_start() from the front of its buffer: makes
  // every position count from there and gives the number of bytes to drop.
  std::size_t forget_interim_heads();
  // The whole size the received bytes will have, once the final head announced its body.
  std::optional<std::uint64_t> expected_size() const {
    if (!final_head_ || !body_bytes_) return std::nullopt;
    return body_start_ + *body_bytes_;
  }
  // The final head announced no body length: the reply is whole once the server closes.
  bool ends_at_close() const { return final_head_ && !body_bytes_; }

 private:
  std::size_t head_start_ = 0;  // where the head being looked for (or the final one) begins
  std::size_t searched_ = 0;    // how far its end has been looked for
  bool final_head_ = false;     // the head after the interim ones has been read
  std::size_t body_start_ = 0;
  std::optional<std::uint64_t> body_bytes_;  // none: the reply ends when the server closes
};

// The reply that the received bytes hold, after any interim 1xx heads. Strict reading refuses
// an empty or malformed reply ("unexpected end of file", "malformed HTTP response headers",
// the UTF-8 error, "invalid HTTP status line", "malformed HTTP header", a bad Content-Length).
Result<HttpReply> read_plain_reply(std::string_view received, bool strict);
// The same for the bytes from `start` on, taking the buffer over: the body is decoded in place,
// so that a large reply is never held twice.
Result<HttpReply> read_plain_reply(SecretString received, std::size_t start, bool strict);

// The plain message error "malformed HTTP header".
Error malformed_header_error();

}  // namespace zuvek::client
