#include "client/plain_http.h"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/core.h>

#include "base/secret.h"
#include "base/server_host.h"
#include "base/text.h"
#include "client/plain_reply.h"
#include "client/request_checks.h"
#include "platform/io_error.h"
#include "platform/stop_signal.h"
#include "platform/tcp_stream.h"

namespace zuvek::client {
namespace {

using platform::Deadline;
using platform::SocketAddress;

constexpr std::size_t kPieceBytes = 4096;
// The most an announced length reserves ahead of its bytes: a server that claims a large body
// and sends little costs no more than an ordinary reply.
constexpr std::size_t kMaxReserveBytes = 2 * 1024 * 1024;

bool names_localhost(std::string_view setting) {
  std::string host = ascii_lowercase(trim_whitespace(setting));
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host == "localhost" || (host.size() > 10 && host.ends_with(".localhost"));
}

// Time-outs of the socket layer become the exchange's own text, or the caller's when its
// deadline was the one that passed.
Error timing(Error error, const PlainLimits& limits, const Deadline& own) {
  if (!platform::has_io_kind(error, platform::kTimedOut)) return error;
  if (limits.outer && limits.outer->at() < own.at())
    return platform::io_error(platform::kTimedOut, "deadline has elapsed");
  return platform::io_error(platform::kTimedOut, "http request timed out");
}

Result<platform::TcpStream> connect(const SocketAddress& server, const std::optional<std::string>& setting,
                                    const Deadline& deadline) {
  auto stream = platform::TcpStream::connect(server, deadline);
  if (stream || platform::has_io_kind(stream.error(), platform::kTimedOut)) return stream;
  if (auto other = loopback_fallback(server, setting)) {
    if (auto second = platform::TcpStream::connect(*other, deadline)) return second;
  }
  return stream;  // the first attempt's error
}

bool ends_the_stream(const Error& error) {
  return platform::has_io_kind(error, "ConnectionReset") || platform::has_io_kind(error, "NotConnected");
}

}  // namespace

std::string host_value(const SocketAddress& server, const std::optional<std::string>& setting) {
  if (setting && !setting->empty() && !platform::parse_ip(*setting)) return fmt::format("{}:{}", *setting, server.port);
  return platform::format_socket_address(server);
}

SecretString build_plain_request(std::string_view method, std::string_view path, std::string_view host,
                                 std::optional<std::string_view> credential, std::optional<std::string_view> body) {
  SecretString text;
  text.reserve(256 + path.size() + (credential ? credential->size() : 0) + (body ? body->size() : 0));
  text += method;
  text += ' ';
  text += path;
  text += " HTTP/1.1\r\nHost: ";
  text += host;
  text += "\r\nUser-Agent: curl/8.7.1\r\nAccept: */*\r\n";
  if (credential) {
    text += "Authorization: ";
    text += authorization_value(*credential).view();
    text += "\r\n";
  }
  if (body) {
    text += "Content-Type: application/json\r\nContent-Length: ";
    text += std::to_string(body->size());
    text += "\r\n\r\n";
    text += *body;
  } else {
    text += "\r\n";
  }
  return text;
}

std::optional<SocketAddress> loopback_fallback(const SocketAddress& server, const std::optional<std::string>& setting) {
  if (!setting || !names_localhost(*setting)) return std::nullopt;
  const SocketAddress v4 = SocketAddress::v4({127, 0, 0, 1}, server.port);
  std::array<std::uint8_t, 16> one{};
  one[15] = 1;
  const SocketAddress v6 = SocketAddress::v6(one, server.port);
  if (server == v4) return v6;
  if (server == v6) return v4;
  return std::nullopt;
}

Result<HttpReply> plain_http_exchange(const SocketAddress& server, std::string_view method, std::string_view path,
                                      std::optional<std::string_view> credential, std::optional<std::string_view> body,
                                      bool strict, const PlainLimits& limits) {
  return plain_http_attempt(server, method, path, credential, body, strict, limits).reply;
}

Attempt plain_http_attempt(const SocketAddress& server, std::string_view method, std::string_view path,
                           std::optional<std::string_view> credential, std::optional<std::string_view> body,
                           bool strict, const PlainLimits& limits) {
  const Deadline own = Deadline::after_ms(limits.time_limit_ms);
  const Deadline deadline = limits.outer ? Deadline::earliest(own, *limits.outer) : own;
  if (auto checked = check_request_fields(method, path, credential); !checked)
    return {std::move(checked).error(), Reach::unconnected};
  const std::optional<std::string> setting = get_server_host();
  if (setting) {
    if (auto checked = check_request_host(*setting); !checked) return {std::move(checked).error(), Reach::unconnected};
  }

  auto stream = connect(server, setting, deadline);
  if (!stream) {
    // Running out of time counts alike on both roads: curl's time-out does not tell whether it
    // had connected.
    const bool cut = platform::has_io_kind(stream.error(), platform::kTimedOut) ||
                     platform::has_io_kind(stream.error(), platform::kInterrupted);
    return {timing(std::move(stream).error(), limits, own), cut ? Reach::unanswered : Reach::unconnected};
  }
  // From here on the server may have read the request, whatever it answers.
  const auto unanswered = [](Error error) { return Attempt{std::move(error), Reach::unanswered}; };
  {
    const SecretString request = build_plain_request(method, path, host_value(server, setting), credential, body);
    if (auto written = stream->write_all(request.view(), deadline); !written)
      return unanswered(timing(std::move(written).error(), limits, own));
  }

  SecretString received;
  received.reserve(kPieceBytes);
  WipedBuffer<kPieceBytes> piece;  // it may hold the reply's token
  PlainReplyProgress progress;
  std::size_t total = 0;  // interim heads dropped from the buffer count as well
  bool whole = false;     // a reset may have lost the end of a reply that runs to the close
  for (;;) {
    auto got = stream->read_some(piece.span(), deadline);
    if (!got) {
      if (total > 0 && ends_the_stream(got.error())) break;
      return unanswered(timing(std::move(got).error(), limits, own));
    }
    if (*got == 0) {
      whole = progress.ends_at_close();
      break;
    }
    if (total + *got > limits.max_reply_bytes) return unanswered(Error("http response exceeded maximum allowed size"));
    total += *got;
    received.append(std::string_view(piece.data(), *got));
    if (progress.complete(received.view())) {
      whole = true;
      break;
    }
    // Interim heads are never read again: a reply of many of them is not kept whole.
    if (const std::size_t done = progress.forget_interim_heads(); done > 0) received.erase_front(done);
    // Sized from the announced length rather than grown by doubling, but only up to a bound:
    // past it the buffer grows with the bytes that arrive. A length over the limit fails above
    // when its bytes arrive.
    if (const auto expected = progress.expected_size(); expected && *expected > received.capacity()) {
      const std::uint64_t cap = std::min<std::uint64_t>(kMaxReserveBytes, limits.max_reply_bytes);
      if (received.capacity() < cap) received.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*expected, cap)));
    }
    // A server that keeps sending must not keep the attempt alive past its deadline.
    if (deadline.passed()) return unanswered(timing(platform::io_error(platform::kTimedOut, "timed out"), limits, own));
  }
  const std::size_t start = progress.reply_start();
  Result<HttpReply> reply = read_plain_reply(std::move(received), start, strict);
  const bool answered = whole && reply && reply->status != 0;
  return {std::move(reply), answered ? Reach::answered : Reach::unanswered};
}

}  // namespace zuvek::client
