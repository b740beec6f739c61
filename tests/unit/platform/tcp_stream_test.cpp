/*
 * Runs TcpStream against real loopback sockets: a refused connect, a full exchange, a read that
 * times out and a reset. A server thread accepts one connection and hands it to the test's lambda
 * while the test body acts as the client. Each test declares the server before the stream, so the
 * stream goes first and the server's destructor can then join its thread.
 */
#include "platform/tcp_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/io_error.h"

namespace zuvek::platform {
namespace {

// A listener on an ephemeral loopback port whose one connection is handled by `serve`.
class OneConnectionServer {
 public:
  // The port is left at zero, so the kernel picks a free one at bind; listening starts before the
  // thread does, so a client may connect at once.
  explicit OneConnectionServer(std::function<void(int)> serve) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    // Read back with getsockname, since the chosen port is known only after bind.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, serve] {
      const int conn = ::accept(listener_, nullptr, nullptr);
      if (conn >= 0) {
        serve(conn);
        ::close(conn);
      }
    });
  }
  ~OneConnectionServer() {
    // Joins before closing the listener the thread uses. The join returns only after accept and
    // `serve` have finished, so a test that never connects would hang here.
    thread_.join();
    ::close(listener_);
  }
  SocketAddress address() const { return SocketAddress::v4({127, 0, 0, 1}, port_); }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Gets a port from the kernel and gives it back without ever listening on it, so a connect there
// is refused.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(TcpStream, RefusedConnectionGivesTheSystemError) {
  auto stream = TcpStream::connect(SocketAddress::v4({127, 0, 0, 1}, closed_port()), Deadline::after_ms(2000));
  ASSERT_FALSE(stream);
  EXPECT_TRUE(has_io_kind(stream.error(), "ConnectionRefused"));
  EXPECT_EQ(stream.error().message(), "Connection refused (os error 111)");
}

TEST(TcpStream, WritesEverythingAndReadsUntilThePeerCloses) {
  // Declared before the server because its thread appends to `received`.
  const std::string request(300000, 'q');  // more than one socket buffer
  std::string received;
  OneConnectionServer server([&](int conn) {
    char piece[65536];
    while (received.size() < request.size()) {
      const ssize_t got = ::recv(conn, piece, sizeof piece, 0);
      if (got <= 0) break;
      received.append(piece, static_cast<std::size_t>(got));
    }
    ::send(conn, "reply", 5, 0);
  });
  auto stream = TcpStream::connect(server.address(), Deadline::after_ms(5000));
  ASSERT_TRUE(stream) << stream.error().message();
  ASSERT_TRUE(stream->write_all(request, Deadline::after_ms(5000)));
  std::string reply;
  char buffer[16];
  for (;;) {
    auto got = stream->read_some(buffer, Deadline::after_ms(5000));
    ASSERT_TRUE(got) << got.error().message();
    // Zero bytes mean the peer has closed; by then the server thread is done with `received`.
    if (*got == 0) break;
    reply.append(buffer, *got);
  }
  EXPECT_EQ(reply, "reply");
  EXPECT_EQ(received, request);
}

TEST(TcpStream, ReadStopsAtTheDeadline) {
  OneConnectionServer server([](int conn) {
    char byte;
    ::recv(conn, &byte, 1, 0);  // until the client goes away
  });
  auto stream = TcpStream::connect(server.address(), Deadline::after_ms(5000));
  ASSERT_TRUE(stream);
  const Instant start = monotonic_now();
  char buffer[16];
  auto got = stream->read_some(buffer, Deadline::after_ms(150));
  ASSERT_FALSE(got);
  // The lower bound shows that the read really waited and did not fail early.
  EXPECT_GE(ms_between(start, monotonic_now()), 150u);
  EXPECT_TRUE(has_io_kind(got.error(), kTimedOut));
  EXPECT_EQ(got.error().message(), "timed out");
}

TEST(TcpStream, ResetByThePeerIsAnError) {
  OneConnectionServer server([](int conn) {
    char byte;
    ::recv(conn, &byte, 1, 0);
    // Linger on with a zero timeout makes close send a reset in place of the normal end of stream.
    // The recv before it waits for the client's byte, so the client's write is done before the
    // reset.
    const linger abort{1, 0};
    ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  });
  auto stream = TcpStream::connect(server.address(), Deadline::after_ms(5000));
  ASSERT_TRUE(stream);
  ASSERT_TRUE(stream->write_all(std::string_view("x"), Deadline::after_ms(5000)));
  char buffer[16];
  auto got = stream->read_some(buffer, Deadline::after_ms(5000));
  ASSERT_FALSE(got);
  EXPECT_TRUE(has_io_kind(got.error(), "ConnectionReset"));
}

}  // namespace
}  // namespace zuvek::platform
