// Telling the server which fetched messages it may delete: the stored ones and those refused
// for good. Sent only after their mail files and trust entries are on disk, and before any
// delivery; whatever the server answers, the run goes on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/socket_address.h"
#include "watch/wake_mode.h"

namespace zuvek::watch {

// {"msg_ids":[17,18]}: the ids in list order, repeats kept.
std::string acknowledgement_body(std::span<const std::uint64_t> msg_ids);

// The mode word of the DELETE: the effective mode for a forever run or a batch that saved
// something, otherwise "legacy".
WakeMode acknowledgement_mode(bool forever, bool saved_any, WakeMode effective);

// DELETE "/v1/messages/{id}?wake={word}" through api_request; nothing for an empty list. True
// when the server may have taken it: a 2xx reply, or an attempt whose whole answer did not come
// (the time ran out, the connection broke, curl failed other than by not connecting). False
// only for a whole reply outside 200-299 or when no attempt could connect: that mail simply
// comes again. Once a stop signal has arrived it makes no further attempt, and the one under
// way has 1 s more.
bool acknowledge_messages(const platform::SocketAddress& server, std::uint64_t mailbox_id, std::string_view token,
                          std::span<const std::uint64_t> msg_ids, WakeMode mode);

}  // namespace zuvek::watch
