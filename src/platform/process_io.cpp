/*
 * Feeds a child its input while collecting its output and error streams, all from one poll loop,
 * so that neither side stalls on a full pipe. Each round polls the descriptors still open, and a
 * stream that ends is closed and so drops out; the exchange is complete once all three are closed.
 * A passed deadline or too much output returns what was collected, marked in result.end, while a
 * stop or a system failure returns an error instead. No path here ends or reaps the child.
 */
#include "platform/process_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/secret.h"
#include "platform/os_error.h"
#include "platform/stop_signal.h"

namespace zuvek::platform {
namespace {

constexpr std::size_t kPiece = 65536;

// Reads what is there; false once the stream ended (the descriptor is then closed).
template <class Text>
Result<bool> drain(FileDescriptor& fd, Text& into) {
  WipedBuffer<kPiece> piece;  // it may hold a reply's token
  for (;;) {
    const ssize_t got = ::read(fd.get(), piece.data(), piece.size());
    if (got > 0) {
      into.append(std::string_view(piece.data(), static_cast<std::size_t>(got)));
      // One piece per call, then back to poll, so a busy stream cannot hold up the others or the
      // deadline.
      return true;
    }
    if (got == 0) {
      fd.reset();
      return false;
    }
    if (errno == EINTR) continue;
    // Nothing to read right now is not the end: true keeps the stream open for the next round.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return last_os_error();
  }
}

}  // namespace

Result<ChildOutput> exchange_with_child(ChildProcess& child, std::string_view input, const ChildOutputLimits& limits) {
  ChildOutput result;
  FileDescriptor& in = child.input();
  FileDescriptor& out = child.output();
  FileDescriptor& err = child.error();
  // With nothing to send, closing at once lets the child see the end of its input.
  if (in.valid() && input.empty()) in.reset();
  while (in.valid() || out.valid() || err.valid()) {
    // Room for the three streams and the stop descriptor.
    pollfd entries[4];
    nfds_t count = 0;
    if (in.valid()) entries[count++] = {in.get(), POLLOUT, 0};
    if (out.valid()) entries[count++] = {out.get(), POLLIN, 0};
    if (err.valid()) entries[count++] = {err.get(), POLLIN, 0};
    const StopWatch watch = stop_watch();
    if (watch.ends_wait) return stopped_error();
    const int stop = watch.descriptor;
    if (stop >= 0) entries[count++] = {stop, POLLIN, 0};
    const std::optional<Deadline> bound = watch.bound(limits.deadline);
    const int n = ::poll(entries, count, bound ? bound->poll_timeout() : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (n == 0) {
      // The timeout may have come from the stop watch's bound, so the caller's deadline is checked
      // by itself.
      if (limits.deadline && limits.deadline->passed()) {
        result.end = ChildOutputEnd::deadline;
        return result;
      }
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (entries[i].revents == 0) continue;
      if (entries[i].fd == stop) continue;  // judged at the top of the next round
      if (in.valid() && entries[i].fd == in.get()) {
        const ssize_t sent = ::write(in.get(), input.data(), input.size());
        // A partial write leaves the rest in the view for a later round.
        if (sent > 0) input.remove_prefix(static_cast<std::size_t>(sent));
        // A child that closed its input (EPIPE) or any other write failure ends the writing only.
        if (input.empty() || (sent < 0 && errno != EINTR && errno != EAGAIN)) in.reset();
        continue;
      }
      const bool is_out = out.valid() && entries[i].fd == out.get();
      ZUVEK_TRY(bool more, is_out ? drain(out, result.output) : drain(err, result.error));
      (void)more;
      // Each stream is measured alone and after appending, so it can pass the limit by up to one
      // piece: with a limit of 100000, two full pieces leave 131072 bytes. Exactly the limit is
      // accepted.
      if ((is_out ? result.output.size() : result.error.size()) > limits.max_output) {
        result.end = ChildOutputEnd::output_too_big;
        return result;
      }
    }
  }
  return result;
}

}  // namespace zuvek::platform
