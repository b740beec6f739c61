// Delivery of stored mail, after the acknowledgement: per saved message, in order, the
// mail-received event (printed by forever runs), the webhook first, then the `--exec` hook,
// and a dead letter when a delivery fails for good.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "watch/mail_event.h"
#include "watch/receive_batch.h"

namespace zuvek::watch {

struct DeliveryTargets {
  std::optional<std::string> webhook_url;   // trimmed, never blank
  std::optional<SecretString> webhook_token;
  std::optional<std::string> exec_command;  // trimmed, never blank
};

// What the events of a run are built from; fixed for the run.
struct DeliveryRun {
  std::string_view own_address;
  std::string_view key_id;
  std::string_view pubkey_hex;
  std::span<const std::uint8_t, 32> own_secret;
  std::string_view server_text;
  std::string_view config_path;  // absolute
  std::string_view inbox_dir;    // absolute
  bool forever = false;
};

// Delivers every saved message in order; true when any delivery of the batch failed. Once a
// stop signal has arrived the deliveries not yet begun are skipped, each with an error line
// (the mail itself is stored), and count as failed.
bool deliver_saved_mail(const DeliveryRun& run, const DeliveryTargets& targets, std::span<const SavedMail> saved);

// The run's identity as events are signed with it.
EventSigner signer_of(const DeliveryRun& run);

}  // namespace zuvek::watch
