#include "watch/mail_delivery.h"

#include <fmt/core.h>

#include "platform/std_streams.h"
#include "platform/stop_signal.h"
#include "store/paths.h"
#include "watch/exec_hook.h"
#include "watch/webhook.h"

namespace zuvek::watch {
namespace {

void report(std::string_view what, std::uint64_t msg_id, const std::string& file) {
  platform::write_stderr(
      fmt::format("zuvek error: {} (msg_id={}, full message preserved at '{}')\n", what, msg_id, file));
}

}  // namespace

EventSigner signer_of(const DeliveryRun& run) { return EventSigner{run.own_secret, run.key_id, run.pubkey_hex}; }

bool deliver_saved_mail(const DeliveryRun& run, const DeliveryTargets& targets, std::span<const SavedMail> saved) {
  bool failed = false;
  const bool delivers = targets.webhook_url || targets.exec_command;
  for (const SavedMail& mail : saved) {
    const StoredMail stored{mail.file_name, mail.content_sha256, mail.msg_id, *mail.payload};
    Result<MailEvent> built = build_mail_event(stored, run.inbox_dir, signer_of(run));
    if (!built) {
      report(built.error().message(), mail.msg_id,
             store::display_path(store::resolve_joined_path(run.inbox_dir, mail.file_name)));
      failed = failed || delivers;
      continue;
    }
    MailEvent& event = *built;
    if (run.forever) {
      SecretString line = serialize_webhook_envelope(event.envelope);
      line += '\n';
      (void)platform::write_stdout(line.view());
    }
    if (!delivers) continue;
    // A stopping run ends after the delivery in progress.
    if (platform::stop_signal_received() != 0) {
      report("delivery skipped: the waiter is stopping", mail.msg_id, store::display_path(event.file_path));
      failed = true;
      continue;
    }
    if (targets.webhook_url && deliver_webhook(run, targets, event)) failed = true;
    if (targets.exec_command && run_exec_hook(run, *targets.exec_command, event)) failed = true;
  }
  return failed;
}

}  // namespace zuvek::watch
