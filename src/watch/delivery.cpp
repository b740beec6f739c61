#include "watch/delivery.h"

#include <fmt/core.h>

#include "platform/poll_wait.h"
#include "platform/std_streams.h"
#include "store/paths.h"
#include "watch/exec_hook.h"
#include "watch/webhook.h"

namespace zuvek::watch {

bool stop_requested(const DeliveryContext& context) {
  if (context.stop_fd < 0) return false;
  auto ready = platform::wait_ready(context.stop_fd, platform::Readiness::readable,
                                    platform::Deadline(platform::monotonic_now()));
  return ready && *ready;
}

BatchDelivery deliver_batch(const DeliveryContext& context, std::span<const StoredMail> saved, bool forever) {
  BatchDelivery result;
  const bool delivers = context.webhook_url || context.exec_command;
  for (const StoredMail& mail : saved) {
    Result<MailEvent> built = build_mail_event(mail, context.inbox_dir, context.signer);
    const std::string file = store::display_path(store::resolve_joined_path(context.inbox_dir, mail.file_name));
    if (!built) {
      platform::write_stderr(fmt::format("zuvek error: {} (msg_id={}, full message preserved at '{}')\n",
                                         built.error().message(), mail.msg_id, file));
      result.failed = result.failed || delivers;
      continue;
    }
    MailEvent& event = *built;
    if (forever) {
      SecretString line = serialize_webhook_envelope(event.envelope);
      line += '\n';
      (void)platform::write_stdout(line.view());
    }
    if (!delivers) continue;
    if (result.stopped || stop_requested(context)) {
      // The run ends after the delivery in progress; the mail itself is stored.
      result.stopped = true;
      result.failed = true;
      platform::write_stderr(fmt::format(
          "zuvek error: delivery skipped: the waiter is stopping (msg_id={}, full message preserved at '{}')\n",
          mail.msg_id, file));
      continue;
    }
    if (context.webhook_url && deliver_webhook(context, event)) result.failed = true;
    if (context.exec_command && run_exec_hook(context, event)) result.failed = true;
  }
  return result;
}

}  // namespace zuvek::watch
