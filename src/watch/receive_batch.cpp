#include "watch/receive_batch.h"

#include <memory>
#include <variant>

#include <fmt/core.h>

#include "crypto/digest.h"
#include "crypto/receive_rules.h"
#include "platform/stop_signal.h"
#include "store/mail_file.h"
#include "store/paths.h"
#include "store/trust_batch.h"
#include "watch/one_line.h"

namespace zuvek::watch {
namespace {

// Where each message stands between the phases of the batch.
struct Pending {
  crypto::SealedMessage* sealed = nullptr;
  // While still in the running. Held apart, so that a stored message's payload is moved on
  // to its SavedMail without a second record for every message of the batch.
  std::unique_ptr<crypto::CleartextMailPayload> payload;
  std::optional<std::string> failure;                   // not persisted
  std::optional<std::string> warning;
  bool acknowledged = false;
};

void drop(Pending& message, std::string warning) {
  message.warning = std::move(warning);
  message.acknowledged = true;
  message.payload.reset();
}

void fail(Pending& message, std::string failure) {
  message.failure = std::move(failure);
  message.payload.reset();
}

void open_and_address(Pending& message, const BatchInputs& inputs) {
  crypto::SealedMessage& sealed = *message.sealed;
  auto opened = crypto::open_sealed_message(sealed, inputs.own_secret);
  // Nothing later reads the ciphertext: its space goes to the payloads still to be opened.
  std::string().swap(sealed.ciphertext_b64);
  if (!opened) {
    message.warning = fmt::format("zuvek warn: failed to unseal msg_id={} from {}: {} (message retained on server until TTL)\n",
                                  sealed.msg_id, notice_text(sealed.verified_from), notice_text(opened.error().message()));
    return;
  }
  auto recipient = crypto::check_recipient_to(opened->to, inputs.own_address);
  if (const auto* refused = std::get_if<crypto::RecipientFailure>(&recipient)) {
    drop(message, fmt::format("zuvek warn: dropped msg_id={} (recipient mismatch: {})\n", sealed.msg_id,
                              notice_text(refused->message)));
    return;
  }
  message.payload = std::make_unique<crypto::CleartextMailPayload>(std::move(opened).value());
}

// The messages still in the running, in batch order: one trust check each.
std::vector<Pending*> in_running(std::vector<Pending>& batch) {
  std::vector<Pending*> asked;
  for (Pending& message : batch) {
    if (message.payload) asked.push_back(&message);
  }
  return asked;
}

void apply_verdicts(std::span<Pending* const> asked, std::span<const store::BatchVerdict> verdicts,
                    std::string_view refusal) {
  for (std::size_t i = 0; i < asked.size(); ++i) {
    Pending& message = *asked[i];
    if (verdicts[i].kind == store::BatchVerdict::Kind::Rejected) {
      drop(message, fmt::format("zuvek warn: dropped msg_id={} from {} ({}: {})\n", message.sealed->msg_id,
                                message.payload->from, refusal, notice_text(verdicts[i].text)));
    } else if (verdicts[i].kind == store::BatchVerdict::Kind::Unpersisted) {
      fail(message, verdicts[i].text);
    }
  }
}

void check_senders(std::vector<Pending>& batch, const BatchInputs& inputs) {
  const std::vector<Pending*> asked = in_running(batch);
  std::vector<store::SenderCheck> checks;
  for (const Pending* message : asked) {
    const auto& key = message->payload->sender_ed25519_pubkey;
    checks.push_back({message->payload->from, key ? std::optional<std::string_view>(*key) : std::nullopt});
  }
  apply_verdicts(asked, store::check_senders_batch(inputs.config_path, checks), "sender identity/TOFU rejected");
}

void check_replays(std::vector<Pending>& batch, const BatchInputs& inputs) {
  const std::vector<Pending*> asked = in_running(batch);
  std::vector<store::ReplayCheck> checks;
  for (const Pending* message : asked) {
    checks.push_back({message->sealed->ephemeral_pubkey, message->sealed->nonce, message->sealed->msg_id});
  }
  apply_verdicts(asked, store::check_replays_batch(inputs.config_path, checks), "replay nonce rejected");
}

std::optional<SavedMail> store_message(Pending& message, const BatchInputs& inputs) {
  std::unique_ptr<crypto::CleartextMailPayload> payload = std::move(message.payload);
  if (payload->sender_ed25519_pubkey) payload->signed_at_ms = payload->received_at_ms;
  payload->received_at_ms = message.sealed->received_at_ms;
  const SecretString bytes = crypto::serialize_cleartext_payload_pretty(*payload);
  auto name = store::store_mail_file(inputs.inbox_dir, message.sealed->received_at_ms, message.sealed->msg_id, bytes);
  if (!name) {
    message.failure = name.error().message();
    return std::nullopt;
  }
  message.acknowledged = true;
  return SavedMail{std::move(*name), crypto::sha256_hex(bytes.view()), message.sealed->msg_id, std::move(payload)};
}

// A stop ends the batch between two messages: the run then exits without acknowledging it, so
// whatever it has not stored comes again with the next run's fetch.
bool stop_arrived() { return platform::stop_signal_received() != 0; }

// Opens the messages in order; true when a stop came first, the batch then holding only those
// opened before it.
bool open_until_stopped(std::vector<Pending>& batch, std::span<crypto::SealedMessage> messages,
                        const BatchInputs& inputs) {
  batch.reserve(messages.size());
  for (crypto::SealedMessage& sealed : messages) {
    if (stop_arrived()) return true;
    open_and_address(batch.emplace_back(Pending{&sealed}), inputs);
  }
  return false;
}

}  // namespace

std::string persistence_failure_text(std::string_view inbox_dir, std::string_view failure) {
  return fmt::format("local state or inbox persistence failed in '{}': {} (unpersisted messages retained on server)",
                     store::display_path(inbox_dir), failure);
}

BatchResult receive_batch(std::span<crypto::SealedMessage> messages, const BatchInputs& inputs) {
  std::vector<Pending> batch;
  bool stopped = open_until_stopped(batch, messages, inputs);
  // Every pin and replay pair of the batch is written before its first file, so a message that
  // a stop kept from its file comes again as a pair already seen under its own id: accepted.
  if (!stopped) {
    check_senders(batch, inputs);
    check_replays(batch, inputs);
  }

  BatchResult result;
  result.acknowledged.reserve(batch.size());
  result.saved.reserve(batch.size());
  for (Pending& message : batch) {
    stopped = stopped || (message.payload && stop_arrived());
    if (message.payload && !stopped) {
      if (auto saved = store_message(message, inputs)) result.saved.push_back(std::move(*saved));
    }
    if (message.acknowledged) result.acknowledged.push_back(message.sealed->msg_id);
    if (message.failure) result.persistence_failure = std::move(message.failure);
    if (message.warning) result.warnings.push_back(std::move(*message.warning));
  }
  return result;
}

}  // namespace zuvek::watch
