// What delivering an event needs of the run: the signing identity, the texts the hook is
// told about, and the stop pipe of the run (readable once a stop was asked for).
#pragma once

#include <optional>
#include <string>

#include "base/secret.h"
#include "watch/mail_event.h"

namespace zuvek::watch {

struct DeliveryContext {
  EventSigner signer;
  std::string own_address;
  std::string server_text;
  std::string config_path;  // absolute
  std::string inbox_dir;    // absolute
  std::optional<std::string> webhook_url;     // trimmed, never blank
  std::optional<SecretString> webhook_token;  // unchanged, may be empty
  std::optional<std::string> exec_command;    // trimmed, never blank
  int stop_fd = -1;  // -1: the run cannot be stopped
};

// True when the stop pipe is readable: a stop was asked for.
bool stop_requested(const DeliveryContext& context);

}  // namespace zuvek::watch
