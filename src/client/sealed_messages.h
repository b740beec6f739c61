// The messages of a poll reply: the value of its `messages` key, a JSON array of sealed
// messages (each an object or an array of its seven fields), kept in order.
#pragma once

#include <vector>

#include "base/result.h"
#include "crypto/sealed_message.h"
#include "json/reader.h"

namespace zuvek::client {

// Reads the array at the reader's position; "invalid type: {}, expected a sequence" for any
// other value, "struct SealedMessage" naming an item that is no record.
Result<std::vector<crypto::SealedMessage>> parse_sealed_message(json::Reader& reader);

}  // namespace zuvek::client
