#include "watch/mail_delivery.h"

namespace zuvek::watch {

bool hook_delivery_available() { return false; }

bool deliver_saved_mail(const DeliveryRun& run, const DeliveryTargets& targets, std::span<const SavedMail> saved) {
  // Events, webhooks and hooks come with their own delivery code; until then mail is only stored.
  (void)run;
  (void)targets;
  (void)saved;
  return false;
}

}  // namespace zuvek::watch
