// One fetched batch: every message opened and checked, the trust files consulted once each,
// then the mail files written. Each message ends stored, dropped (refused for good, to be
// acknowledged), retained (cannot be opened; stays on the server) or not persisted (a local
// write failed; stays on the server and the run ends after the batch).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/payload.h"
#include "crypto/sealed_message.h"

namespace zuvek::watch {

// One stored message.
struct SavedMail {
  std::string file_name;       // inside the inbox directory
  std::string content_sha256;  // of the mail file's bytes
  std::uint64_t msg_id = 0;
  std::unique_ptr<crypto::CleartextMailPayload> payload;  // as written to the file; never null
};

struct BatchInputs {
  std::span<const std::uint8_t, 32> own_secret;
  std::string_view own_address;  // normalised
  std::string_view config_path;
  std::string_view inbox_dir;    // absolute
};

struct BatchResult {
  std::vector<std::uint64_t> acknowledged;  // stored and dropped, in message order
  std::vector<SavedMail> saved;             // in message order
  std::optional<std::string> persistence_failure;  // the last one of the batch
  std::vector<std::string> warnings;        // "zuvek warn: ...\n" lines, in message order
};

// The mail file: the payload as indented JSON with signed_at_ms (when signed) and the server's
// received_at_ms put in. Each message's ciphertext is released once it has been opened. Once a
// stop signal has arrived, no further message is opened and no further mail file is started: a
// caller that sees the stop then must not acknowledge the batch (the server sends it all again).
BatchResult receive_batch(std::span<crypto::SealedMessage> messages, const BatchInputs& inputs);

// "local state or inbox persistence failed in '{}': {} (unpersisted messages retained on server)".
std::string persistence_failure_text(std::string_view inbox_dir, std::string_view failure);

}  // namespace zuvek::watch
