// Delivery of stored mail, after the acknowledgement: per saved message, in order, the
// mail-received event (printed by forever runs), the webhook first, then the `--exec` hook,
// and a dead letter when a delivery fails for good or a stop cuts it short.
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

// How one target's delivery of an event ended. A failure is reported and recorded already; a
// delivery that a stop signal cut short is not.
struct TargetEnd {
  std::optional<std::string> failure;  // the failure text
  bool stopped = false;
  bool delivered() const { return !failure && !stopped; }
  static TargetEnd cut_short() { return {std::nullopt, true}; }
};

inline constexpr std::string_view kDeliveryStopped = "delivery_stopped";
inline constexpr std::string_view kDeliveryStoppedText = "delivery stopped: the waiter received a stop signal";

// Delivers every saved message in order; true when any delivery of the batch failed. Once a
// stop signal has arrived no delivery starts and the one under way is cut short; when the
// server may have taken the batch's acknowledgement, every message whose delivery did not
// complete then gets one "delivery_stopped" dead letter (otherwise the server still has it and
// sends it again).
bool deliver_saved_mail(const DeliveryRun& run, const DeliveryTargets& targets, std::span<const SavedMail> saved,
                        bool maybe_acknowledged);

// The run's identity as events are signed with it.
EventSigner signer_of(const DeliveryRun& run);

}  // namespace zuvek::watch
