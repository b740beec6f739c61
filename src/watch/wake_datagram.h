// The wake datagram that announces a waiting client, and the 4-byte reply that tells it
// whether an HTTP request is needed. The tag is keyed by the token's digest; the token itself
// never travels in a datagram.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "crypto/digest.h"
#include "platform/socket_address.h"
#include "platform/udp_socket.h"
#include "watch/wake_mode.h"

namespace zuvek::watch {

using WakeDatagram = std::array<std::uint8_t, 33>;

struct WakeReply {
  std::uint8_t kind = 0;     // 0 nothing to fetch, 1 status in `pending`, 2 cooldown
  std::uint8_t pending = 0;  // kind 1: non-zero means mail waits
  std::uint16_t seconds = 0; // the poll-interval hint; for kind 2 the cooldown
};

// SHA-256 of the text without surrounding Unicode white space.
crypto::Sha256Digest sha256_trimmed(std::string_view text);

// Mailbox id and time (little-endian), the mode byte, then the first 16 bytes of
// SHA-256(token digest ‖ those 17 bytes).
WakeDatagram build_wake_datagram(std::uint64_t mailbox_id, std::uint64_t now_ms, WakeMode mode,
                                 const crypto::Sha256Digest& token_digest);

// The reply's fields from exactly 4 bytes.
WakeReply read_wake_reply(const std::array<std::uint8_t, 4>& bytes);

// Port 19080 of the same address for a server on 443 that is not loopback; else the server itself.
platform::SocketAddress wake_destination(const platform::SocketAddress& server);

// Connects the socket to destination, sends the datagram and waits up to timeout_ms for a
// datagram of exactly 4 bytes from that peer. A failed connect or send, a refusal, a time-out
// and a datagram of any other length give none; a watched stop signal fails the exchange.
Result<std::optional<WakeReply>> wake_exchange(platform::UdpSocket& socket, const WakeDatagram& datagram,
                                               const platform::SocketAddress& destination, std::uint64_t timeout_ms);

}  // namespace zuvek::watch
