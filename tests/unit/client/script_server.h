// A loopback TCP server for the transport tests: each accepted connection plays the next
// scripted step (pieces of reply bytes, then keep open, reset or close) and its request bytes
// are recorded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket_address.h"

namespace zuvek::client::testing {

struct Step {
  std::vector<std::string> pieces;  // sent one after another, with pause_ms between them
  int pause_ms = 0;
  enum class After { close, keep_open, reset } after = After::close;
  bool read_request = true;  // read the request before replying
};

class ScriptServer {
 public:
  // Port 0 lets the kernel choose a free port, which getsockname reads back into port_. The socket
  // is already listening when the constructor returns, so a client may connect at once.
  explicit ScriptServer(std::vector<Step> steps) : steps_(std::move(steps)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // Shutting the listener down wakes a blocked accept() on Linux; closing it only after the join
  // keeps the descriptor valid for the thread. An accepted connection is not interrupted: a
  // keep_open step ends when the client closes, so clients must go first.
  ~ScriptServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  platform::SocketAddress address() const { return platform::SocketAddress::v4({127, 0, 0, 1}, port_); }
  // Returns a copy under the lock, so it may be called while the thread is serving. A request is
  // stored before its reply is sent, so a client that has seen reply bytes finds its request here.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }

 private:
  void run() {
    for (const Step& step : steps_) {
      const int conn = ::accept(listener_, nullptr, nullptr);
      if (conn < 0) return;
      std::string request = step.read_request ? read_request(conn) : std::string();
      {
        std::lock_guard<std::mutex> hold(mutex_);
        requests_.push_back(std::move(request));
      }
      for (std::size_t i = 0; i < step.pieces.size(); ++i) {
        if (i > 0 && step.pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.pause_ms));
        ::send(conn, step.pieces[i].data(), step.pieces[i].size(), MSG_NOSIGNAL);
      }
      if (step.after == Step::After::keep_open) {
        char byte;
        while (::recv(conn, &byte, 1, 0) > 0) {
        }
      } else if (step.after == Step::After::reset) {
        // Linger on with a zero timeout makes close() send RST instead of an orderly FIN.
        const linger abort{1, 0};
        ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      ::close(conn);
    }
  }

  // Reads through the blank line and then the body: with the blank line found at offset 60 and
  // "Content-Length: 5", want is 60 + 4 + 5 = 69. The 16 skips the header name, colon and space.
  // If the client closes early, the bytes so far are returned.
  static std::string read_request(int conn) {
    std::string got;
    char piece[4096];
    std::size_t want = std::string::npos;
    while (want == std::string::npos || got.size() < want) {
      const ssize_t n = ::recv(conn, piece, sizeof piece, 0);
      if (n <= 0) break;
      got.append(piece, static_cast<std::size_t>(n));
      const std::size_t end = got.find("\r\n\r\n");
      if (want == std::string::npos && end != std::string::npos) {
        const std::size_t cl = got.find("Content-Length: ");
        want = end + 4 + (cl != std::string::npos && cl < end ? std::stoul(got.substr(cl + 16)) : 0);
      }
    }
    return got;
  }

  std::vector<Step> steps_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace zuvek::client::testing
