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

// False while this build cannot deliver to a hook or a webhook: a run that names one is then
// refused at start-up, so that no mail is acknowledged and never delivered.
bool hook_delivery_available();

// Delivers every saved message in order; true when any delivery of the batch failed.
bool deliver_saved_mail(const DeliveryRun& run, const DeliveryTargets& targets, std::span<const SavedMail> saved);

}  // namespace zuvek::watch
