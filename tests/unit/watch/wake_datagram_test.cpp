/*
 * Checks the wake datagram byte by byte, the decoding of its four-byte reply, the choice of
 * destination port, and the exchange over real UDP sockets on loopback. The exchange tests keep
 * two outcomes apart: a failed result is an error, while a successful result holding nothing means
 * that no usable reply came.
 */
#include "watch/wake_datagram.h"

#include <gtest/gtest.h>

#include "crypto/hex.h"

namespace zuvek::watch {
namespace {

TEST(WakeDatagramTest, LayoutAndTag) {
  // White space around the token must not change the digest, or a token read with its trailing
  // newline would give another tag.
  const crypto::Sha256Digest digest = sha256_trimmed("  tok_abc\n");
  EXPECT_EQ(digest, crypto::sha256("tok_abc"));
  const WakeDatagram datagram = build_wake_datagram(1, 0x0102030405060708ull, WakeMode::once_exit, digest);
  // Two 64-bit integers, low byte first, and one byte for the mode: 8 + 8 + 1 = 17.
  EXPECT_EQ(crypto::hex_encode(std::span(datagram).first(17)), "0100000000000000" "0807060504030201" "01");
  // The tag is the SHA-256 of the token digest followed by those 17 bytes, so it changes with the
  // token as well as with any field.
  std::vector<std::uint8_t> tagged(digest.begin(), digest.end());
  tagged.insert(tagged.end(), datagram.begin(), datagram.begin() + 17);
  const crypto::Sha256Digest tag = crypto::sha256(tagged);
  EXPECT_TRUE(std::equal(datagram.begin() + 17, datagram.end(), tag.begin()));
}

TEST(WakeDatagramTest, ReplyFieldsAndDestination) {
  // The last two bytes are the seconds, low byte first: 0x34, 0x12 reads as 0x1234.
  const WakeReply reply = read_wake_reply({2, 7, 0x34, 0x12});
  EXPECT_EQ(reply.kind, 2);
  EXPECT_EQ(reply.pending, 7);
  EXPECT_EQ(reply.seconds, 0x1234);

  using platform::SocketAddress;
  // Port 443 is replaced by 19080 unless the address is loopback, in IPv4 and IPv6 alike. Any
  // other port is kept, as 8443 shows.
  struct Case {
    SocketAddress server;
    std::uint16_t port;
  } cases[] = {
      {SocketAddress::v4({203, 0, 113, 5}, 443), 19080},
      {SocketAddress::v4({127, 0, 0, 1}, 443), 443},
      {SocketAddress::v4({203, 0, 113, 5}, 8443), 8443},
      {*platform::parse_socket_address("[::1]:443"), 443},
      {*platform::parse_socket_address("[2001:db8::1]:443"), 19080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::format_socket_address(c.server));
    const SocketAddress to = wake_destination(c.server);
    EXPECT_EQ(to.port, c.port);
    EXPECT_EQ(to.bytes, c.server.bytes);
  }
  SocketAddress scoped = *platform::parse_socket_address("[2001:db8::1]:443");
  // Both fields are set to nonzero values so that the checks prove they are cleared and not just
  // left at zero.
  scoped.flowinfo = 9;
  scoped.scope_id = 3;
  EXPECT_EQ(wake_destination(scoped).scope_id, 0u);
  EXPECT_EQ(wake_destination(scoped).flowinfo, 0u);
}

// A peer that answers from its own port, and a stranger that answers from another.
TEST(WakeExchangeTest, OnlyTheDestinationCanAnswer) {
  auto peer = platform::UdpSocket::open(platform::SocketAddress::Family::v4);
  auto stranger = platform::UdpSocket::open(platform::SocketAddress::Family::v4);
  auto client = platform::UdpSocket::open(platform::SocketAddress::Family::v4);
  ASSERT_TRUE(peer && stranger && client);
  platform::SocketAddress peer_at = *peer->local_address();
  peer_at.bytes = {127, 0, 0, 1};
  platform::SocketAddress client_at = *client->local_address();
  client_at.bytes = {127, 0, 0, 1};
  // Kind 0, nothing pending, and 5 seconds with the low byte first.
  const std::array<std::uint8_t, 4> no_mail{0, 0, 5, 0};

  // The stranger's answer, already waiting, is not taken; the peer's is.
  ASSERT_TRUE(client->connect_to(peer_at));
  // Sent after client is connected to the peer: a connected UDP socket receives only from its
  // peer, so the order matters here.
  ASSERT_TRUE(stranger->send_to(no_mail, client_at));
  auto none = wake_exchange(*client, WakeDatagram{}, peer_at, 100);
  ASSERT_TRUE(none);
  // The call succeeded but its 100 ms passed without a reply that counts.
  EXPECT_FALSE(*none);
  // Sent before the exchange starts, so the reply is already waiting and the test needs no second
  // thread.
  ASSERT_TRUE(peer->send_to(no_mail, client_at));
  auto reply = wake_exchange(*client, WakeDatagram{}, peer_at, 1000);
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ((*reply)->seconds, 5);
  // A datagram of another length is no reply.
  ASSERT_TRUE(peer->send_to(std::array<std::uint8_t, 5>{}, client_at));
  // Five bytes came from the right peer, yet a reply has exactly four, so the result is empty and
  // not an error.
  auto wrong = wake_exchange(*client, WakeDatagram{}, peer_at, 200);
  ASSERT_TRUE(wrong);
  EXPECT_FALSE(*wrong);
}

TEST(WakeExchangeTest, RefusedDestinationIsNoReply) {
  auto closed = platform::UdpSocket::open(platform::SocketAddress::Family::v4);
  ASSERT_TRUE(closed);
  // Remembers a port that was just in use, to have an address where nothing listens once the
  // socket is replaced.
  platform::SocketAddress gone = *closed->local_address();
  gone.bytes = {127, 0, 0, 1};
  // The new socket is opened before the assignment drops the old one, so it cannot be given the
  // same port.
  closed = platform::UdpSocket::open(platform::SocketAddress::Family::v4);  // the port is free again
  auto client = platform::UdpSocket::open(platform::SocketAddress::Family::v4);
  ASSERT_TRUE(client);
  // A closed loopback port can make a UDP call fail with connection refused. That has to come back
  // as an empty reply, so the outer result must still be a success.
  auto reply = wake_exchange(*client, WakeDatagram{}, gone, 300);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_FALSE(*reply);
}

}  // namespace
}  // namespace zuvek::watch
