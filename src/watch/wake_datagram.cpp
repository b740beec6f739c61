#include "watch/wake_datagram.h"

#include "base/text.h"
#include "platform/clock.h"
#include "platform/deadline.h"
#include "platform/io_error.h"
#include "platform/stop_signal.h"

namespace zuvek::watch {
namespace {

constexpr std::uint16_t kHttpsPort = 443;
constexpr std::uint16_t kWakePortForHttps = 19080;

void put_le64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

crypto::Sha256Digest sha256_trimmed(std::string_view text) { return crypto::sha256(trim_whitespace(text)); }

WakeDatagram build_wake_datagram(std::uint64_t mailbox_id, std::uint64_t now_ms, WakeMode mode,
                                 const crypto::Sha256Digest& token_digest) {
  WakeDatagram datagram{};
  put_le64(datagram.data(), mailbox_id);
  put_le64(datagram.data() + 8, now_ms);
  datagram[16] = static_cast<std::uint8_t>(mode);
  const crypto::Sha256Digest tag =
      crypto::sha256_concat({std::span<const std::uint8_t>(token_digest), std::span<const std::uint8_t>(datagram.data(), 17)});
  std::copy(tag.begin(), tag.begin() + 16, datagram.begin() + 17);
  return datagram;
}

WakeReply read_wake_reply(const std::array<std::uint8_t, 4>& bytes) {
  return WakeReply{bytes[0], bytes[1], static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8))};
}

platform::SocketAddress wake_destination(const platform::SocketAddress& server) {
  if (server.port != kHttpsPort || server.is_loopback()) return server;
  platform::SocketAddress destination = server;
  destination.port = kWakePortForHttps;
  destination.flowinfo = 0;
  destination.scope_id = 0;
  return destination;
}

Result<std::optional<WakeReply>> wake_exchange(platform::UdpSocket& socket, const WakeDatagram& datagram,
                                               const platform::SocketAddress& destination, std::uint64_t timeout_ms) {
  // Connected, so that only the destination's own address and port can answer: a stranger
  // cannot keep the client from fetching by replying "no mail".
  if (!socket.connect_to(destination) || !socket.send(datagram)) return std::optional<WakeReply>();
  const platform::Deadline deadline = platform::Deadline::after_ms(timeout_ms);
  std::array<std::uint8_t, 4> buffer{};
  auto got = socket.receive(buffer, deadline.remaining_ms());
  if (!got) {
    if (platform::has_io_kind(got.error(), platform::kInterrupted)) return std::move(got).error();
    return std::optional<WakeReply>();  // a refusal or any other receive error: no reply
  }
  if (!*got || **got != buffer.size()) return std::optional<WakeReply>();
  return std::optional<WakeReply>(read_wake_reply(buffer));
}

}  // namespace zuvek::watch
