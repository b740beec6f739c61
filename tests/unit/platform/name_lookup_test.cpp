/*
 * Exercises host lookup and a UDP exchange against the real system resolver and the loopback
 * interface. Results come in layers: the outer value says whether the call worked, the inner one
 * whether there was anything to return.
 */
#include "platform/name_lookup.h"

#include <gtest/gtest.h>

#include "platform/udp_socket.h"

namespace zuvek::platform {
namespace {

TEST(NameLookup, NumericAndLocalNamesCarryThePort) {
  for (const std::optional<std::uint64_t> limit : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(2000)}) {
    auto found = lookup_host("127.0.0.1", 8080, limit);
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(format_socket_address(found->front()), "127.0.0.1:8080");
    found = lookup_host("localhost", 9, limit);
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_FALSE(found->empty());
    EXPECT_TRUE(found->front().is_loopback());
    EXPECT_EQ(found->front().port, 9);
  }
}

TEST(NameLookup, AnUnknownNameFails) {
  // ".invalid" never resolves; without network access the lookup may also fail for other reasons.
  auto found = lookup_host("no-such-host.invalid", 443, 2000);
  // Passes on an error as well as on a successful but empty list.
  EXPECT_FALSE(found && !found->empty());
}

TEST(UdpSocket, SendsAndReceivesOnLoopbackWithATimeout) {
  auto a = UdpSocket::open(SocketAddress::Family::v4);
  ASSERT_TRUE(a);
  std::uint8_t buffer[4] = {};
  // Nothing was sent yet, so the timeout runs out, and that is a success without a length.
  auto nothing = a->receive(buffer, 50);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);

  auto b = UdpSocket::open(SocketAddress::Family::v4);
  ASSERT_TRUE(b);
  auto to = a->local_address();
  ASSERT_TRUE(to);
  // Only the address bytes are replaced; the port stays the one socket a was given.
  to->bytes = {127, 0, 0, 1};
  const std::uint8_t five[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(b->send_to(five, *to));
  auto got = a->receive(buffer, 2000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value_or(0), 5u);  // the whole length, though four bytes fit
  EXPECT_EQ(buffer[3], 4);
}

}  // namespace
}  // namespace zuvek::platform
