// Reading a plain reply must cost time linear in its size whatever its shape: a 2 MiB reply
// of interim heads, and a status line followed by CR bytes up to 2 MiB, against a plain 2 MiB
// body. A child process serves each on loopback; the best of several rounds counts.
// Usage: plain_reply [rounds]   (default 5)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/server_host.h"
#include "client/plain_http.h"
#include "client/plain_reply.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoal = 1.5;
constexpr std::size_t kSize = zuvek::client::kMaxReplyBytes - 256;

std::string reply_for(char shape) {
  const std::string status = "HTTP/1.1 500 Busy\r\n";
  if (shape == 'b') return status + "Content-Length: " + std::to_string(kSize) + "\r\n\r\n" + std::string(kSize, 'x');
  if (shape == 'c') return status + std::string(kSize, '\r');
  const std::string interim = "HTTP/1.1 100 C\r\n\r\n";
  std::string heads;
  while (heads.size() + interim.size() <= kSize) heads += interim;
  return heads + status + "Content-Length: 2\r\n\r\nno";
}

// Answers each connection with the reply its path names (/b, /h or /c), until killed.
[[noreturn]] void serve(int listener) {
  const std::string replies[] = {reply_for('b'), reply_for('h'), reply_for('c')};
  for (;;) {
    const int conn = ::accept(listener, nullptr, nullptr);
    if (conn < 0) continue;
    std::string request;
    char piece[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(conn, piece, sizeof piece, 0);
      if (n <= 0) break;
      request.append(piece, static_cast<std::size_t>(n));
    }
    const char shape = request.size() > 5 ? request[5] : 'b';
    const std::string& reply = replies[shape == 'h' ? 1 : shape == 'c' ? 2 : 0];
    for (std::size_t sent = 0; sent < reply.size();) {
      const ssize_t n = ::send(conn, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(conn);
  }
}

// Seconds for one exchange; the reply must be the 500 each shape ends in.
double one_exchange(const zuvek::platform::SocketAddress& server, const char* path) {
  const auto start = Clock::now();
  const auto reply = zuvek::client::plain_http_exchange(server, "GET", path, std::nullopt, std::nullopt, false,
                                                        zuvek::client::PlainLimits{60000, {}});
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!reply || reply->status != 500) {
    std::fprintf(stderr, "%s: unexpected reply\n", path);
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return 1;
  }
  const pid_t child = ::fork();
  if (child == 0) serve(listener);
  ::close(listener);
  zuvek::set_server_host("127.0.0.1");
  const auto server = zuvek::platform::SocketAddress::v4({127, 0, 0, 1}, ntohs(address.sin_port));

  double best[3] = {1e9, 1e9, 1e9};
  const char* paths[3] = {"/b", "/h", "/c"};
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < 3; ++i) best[i] = std::min(best[i], one_exchange(server, paths[i]));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  std::printf("2 MiB body:           %.4f s\n", best[0]);
  bool met = true;
  const char* names[3] = {"", "2 MiB interim heads:", "2 MiB of CR bytes:  "};
  for (int i = 1; i < 3; ++i) {
    const double ratio = best[i] / best[0];
    met = met && ratio <= kGoal;
    std::printf("%s %.4f s, ratio %.2f (goal at most %.1f)\n", names[i], best[i], ratio, kGoal);
  }
  return met ? 0 : 2;
}
