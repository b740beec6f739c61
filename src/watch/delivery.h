// The delivery step of one fetched batch, after its acknowledgement: every stored message's
// event, in stored order, printed by a forever run, then POSTed to the webhook, then given
// to the hook. A failed delivery never stops the batch; a stop skips the deliveries not begun.
#pragma once

#include <span>

#include "watch/delivery_context.h"
#include "watch/mail_event.h"

namespace zuvek::watch {

struct BatchDelivery {
  bool failed = false;   // a webhook delivery or a hook run failed (or was skipped by a stop)
  bool stopped = false;  // a stop was asked for: deliveries were skipped
};

BatchDelivery deliver_batch(const DeliveryContext& context, std::span<const StoredMail> saved, bool forever);

}  // namespace zuvek::watch
