#include "platform/std_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/io_error.h"
#include "platform/stop_signal.h"
#include "platform/temporary_directory.h"

namespace zuvek::platform {
namespace {

// The stop handlers stay installed for good, so every case runs in a child of its own.
class Child {
 public:
  explicit Child(const std::function<int()>& body) : pid_(::fork()) {
    if (pid_ == 0) ::_exit(body());
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // The child's exit code; -1 when it did not end within 10 s (it is then killed).
  int exit_code() {
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      ::usleep(10000);
    }
    return -1;
  }
  void stop() const { ::kill(pid_, SIGTERM); }

 private:
  pid_t pid_;
};

struct Channel {
  int read_end = -1;
  int write_end = -1;
  ~Channel() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
};

Channel pipe_channel() {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  return {fds[0], fds[1]};
}

Channel socket_channel() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  return {fds[0], fds[1]};
}

bool is_writable(int fd, int timeout_ms = 0) {
  pollfd entry{fd, POLLOUT, 0};
  return ::poll(&entry, 1, timeout_ms) == 1;
}

bool becomes_readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, timeout_ms) == 1;
}

std::string drain(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return text;
}

bool is_stopped(const Result<void>& written) {
  return !written && has_io_kind(written.error(), kInterrupted);
}

struct Kind {
  const char* name;
  Channel (*make)();
  bool whole_pieces;  // a socket may take part of a piece
};
const Kind kKinds[] = {{"pipe", pipe_channel, true}, {"socket", socket_channel, false}};

// A reader that never reads: the write waits, a stop ends it with what it could not write given up,
// the pieces that went out are whole, and once a piece is missing nothing more is written.
TEST(SharedOutput, StopGivesUpWhatAFullPipeOrSocketCannotTake) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Channel channel = kind.make();
    Channel told = pipe_channel(), go_on = pipe_channel();
    const std::string big = pattern(1 << 20);
    Child child([&] {
      install_stop_handlers();
      SharedOutput output(channel.write_end);
      const bool first = is_stopped(output.write(big));
      (void)!::write(told.write_end, "x", 1);
      char byte = 0;
      if (::read(go_on.read_end, &byte, 1) != 1) return 3;
      // The reader has taken everything by now: there is room, but the torn write must not be followed.
      const bool second = is_stopped(output.write("tail"));
      return first && second ? 0 : 1;
    });
    for (int i = 0; i < 1000 && is_writable(channel.write_end); ++i) ::usleep(10000);
    ASSERT_FALSE(is_writable(channel.write_end));
    child.stop();
    ASSERT_TRUE(becomes_readable(told.read_end, 10000)) << "the write went on after the stop";
    const std::string got = drain(channel.read_end);
    ASSERT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), big.size());
    if (kind.whole_pieces) {
      EXPECT_EQ(got.size() % PIPE_BUF, 0u);
    }
    EXPECT_EQ(got, big.substr(0, got.size()));
    ASSERT_EQ(::write(go_on.write_end, "x", 1), 1);
    EXPECT_EQ(child.exit_code(), 0);
    EXPECT_EQ(drain(channel.read_end), "");
  }
}

// After a stop, what the descriptor takes at once is still written, and a regular file is
// written whole as ever.
TEST(SharedOutput, AfterAStopWhatFitsIsWritten) {
  Channel channel = pipe_channel();
  auto dir = TemporaryDirectory::create("shared-output-");
  ASSERT_TRUE(dir);
  const std::string path = dir->path() + "/log";
  const std::string big = pattern(3 << 20);
  Child child([&] {
    install_stop_handlers();
    ::raise(SIGTERM);
    if (stop_signal_received() != SIGTERM) return 2;
    auto file = open_file_append(path);
    if (!file) return 3;
    SharedOutput to_pipe(channel.write_end), to_file(file->get());
    return to_pipe.write("event\n") && to_file.write(big) ? 0 : 1;
  });
  EXPECT_EQ(child.exit_code(), 0);
  EXPECT_EQ(drain(channel.read_end), "event\n");
  auto written = read_file(path);
  ASSERT_TRUE(written);
  EXPECT_TRUE(*written == big);
}

// Until a stop nothing is dropped or reordered, through a slow reader, and also when another
// holder of the description has made it non-blocking.
TEST(SharedOutput, WithoutAStopASlowReaderGetsEverything) {
  for (const bool nonblocking : {false, true}) {
    SCOPED_TRACE(nonblocking ? "non-blocking" : "blocking");
    Channel channel = pipe_channel();
    if (nonblocking) ::fcntl(channel.write_end, F_SETFL, ::fcntl(channel.write_end, F_GETFL) | O_NONBLOCK);
    const std::string big = pattern(300000);
    Child child([&] {
      install_stop_handlers();
      ::close(channel.read_end);
      SharedOutput output(channel.write_end);
      for (std::size_t at = 0; at < big.size(); at += 10000) {
        if (!output.write(std::string_view(big).substr(at, 10000))) return 1;
      }
      return 0;
    });
    ::close(channel.write_end);
    channel.write_end = -1;
    std::string got;
    char buffer[1500];
    while (becomes_readable(channel.read_end, 10000)) {
      const ssize_t n = ::read(channel.read_end, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
      ::usleep(200);
    }
    EXPECT_EQ(child.exit_code(), 0);
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
  }
}

}  // namespace
}  // namespace zuvek::platform
