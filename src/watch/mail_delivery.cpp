#include "watch/mail_delivery.h"

#include <fmt/core.h>

#include "platform/std_streams.h"
#include "platform/stop_signal.h"
#include "store/paths.h"
#include "watch/dead_letter.h"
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

bool deliver_saved_mail(const DeliveryRun& run, const DeliveryTargets& targets, std::span<const SavedMail> saved,
                        bool maybe_acknowledged) {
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
    // Each target in turn, none once a stop has arrived; false when one was not delivered to.
    auto deliver = [&](auto&& to_target) {
      if (platform::stop_signal_received() != 0) return false;
      const TargetEnd end = to_target();
      if (end.failure) failed = true;
      return !end.stopped;
    };
    bool complete = true;
    if (targets.webhook_url) complete = deliver([&] { return deliver_webhook(run, targets, event); });
    if (complete && targets.exec_command)
      complete = deliver([&] { return run_exec_hook(run, *targets.exec_command, event); });
    if (complete) continue;
    failed = true;
    // The server may have deleted it: the dead letter is then the event's only record.
    if (maybe_acknowledged) {
      append_dead_letter(std::string(run.inbox_dir), event.envelope, 0, kDeliveryStoppedText, kDeliveryStopped);
      report(kDeliveryStoppedText, mail.msg_id, store::display_path(event.file_path));
    }
  }
  return failed;
}

}  // namespace zuvek::watch
