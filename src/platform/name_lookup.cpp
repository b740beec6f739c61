/*
 * Resolves a host either in the calling thread, when no limit is given, or through getaddrinfo_a
 * with a wait bounded by a deadline. Both ways fill the same Lookup and turn the resulting list
 * into SocketAddress values with collect. The resolver reads the Lookup through raw pointers, so a
 * bounded request must have finished, been cancelled or been parked in abandoned() before this
 * code lets go of it.
 */
#include "platform/name_lookup.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "platform/deadline.h"
#include "platform/io_error.h"
#include "platform/native_socket_address.h"

namespace zuvek::platform {
namespace {

// Everything the resolver's thread may still touch while a lookup runs.
struct Lookup {
  std::string host;
  std::string service;
  addrinfo hints{};
  gaicb request{};
};

// Lookups abandoned while still running stay alive (and reachable) until the process ends.
std::mutex abandoned_mutex;
std::vector<std::unique_ptr<Lookup>>& abandoned() {
  static std::vector<std::unique_ptr<Lookup>> lookups;
  return lookups;
}

Error lookup_failure(int code) {
  if (code == EAI_SYSTEM) return Error::msg("failed to lookup address information: {}", std::strerror(errno));
  return Error::msg("failed to lookup address information: {}", gai_strerror(code));
}

std::vector<SocketAddress> collect(const addrinfo* list) {
  std::vector<SocketAddress> out;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    // Entries that from_native does not convert are skipped, so a successful lookup can still give
    // an empty list.
    if (auto address = from_native(entry->ai_addr)) out.push_back(*address);
  }
  return out;
}

}  // namespace

Result<std::vector<SocketAddress>> lookup_host(std::string_view host, std::uint16_t port,
                                               std::optional<std::uint64_t> limit_ms) {
  // On the heap, so the strings, hints and request keep their addresses when ownership moves to
  // abandoned().
  auto lookup = std::make_unique<Lookup>();
  lookup->host = std::string(host);
  lookup->service = std::to_string(port);
  lookup->hints.ai_family = AF_UNSPEC;
  // One socket type keeps the resolver from listing each address once per type.
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  if (!limit_ms) {
    addrinfo* list = nullptr;
    const int code = ::getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &lookup->hints, &list);
    if (code != 0) return lookup_failure(code);
    std::vector<SocketAddress> out = collect(list);
    ::freeaddrinfo(list);
    return out;
  }
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[1] = {&lookup->request};
  if (const int code = ::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr); code != 0) return lookup_failure(code);
  const Deadline deadline = Deadline::after_ms(*limit_ms);
  // gai_suspend can return early, for instance on a signal, so the state and the time left are
  // checked anew each round.
  while (::gai_error(&lookup->request) == EAI_INPROGRESS) {
    const std::uint64_t left = deadline.remaining_ms();
    if (left == 0) break;
    // 1500 ms left becomes 1 s and 500000000 ns; the nanoseconds stay below one second.
    const timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
    ::gai_suspend(requests, 1, &wait);
  }
  int code = ::gai_error(&lookup->request);
  if (code == EAI_INPROGRESS) {
    // The request may finish between the check and this call. EAI_ALLDONE then leads to its real
    // result, EAI_CANCELED means the resolver has let go and the Lookup can be freed, and
    // EAI_NOTCANCELED means it is still in use.
    code = ::gai_cancel(&lookup->request);
    if (code == EAI_NOTCANCELED) {
      std::lock_guard<std::mutex> hold(abandoned_mutex);
      abandoned().push_back(std::move(lookup));
      return io_error(kTimedOut, "name lookup timed out");
    }
    if (code == EAI_ALLDONE) code = ::gai_error(&lookup->request);
    if (code == EAI_CANCELED) return io_error(kTimedOut, "name lookup timed out");
  }
  if (code != 0) return lookup_failure(code);
  std::vector<SocketAddress> out = collect(lookup->request.ar_result);
  ::freeaddrinfo(lookup->request.ar_result);
  return out;
}

}  // namespace zuvek::platform
