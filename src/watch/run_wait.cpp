#include "watch/run_wait.h"

#include <array>
#include <optional>
#include <random>

#include <fmt/core.h>

#include "account/ticket_claim.h"
#include "base/address.h"
#include "base/saturating.h"
#include "crypto/ed25519.h"
#include "crypto/hex.h"
#include "daemon/last_activity.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/std_streams.h"
#include "platform/stop_signal.h"
#include "platform/udp_socket.h"
#include "store/inbox_ownership.h"
#include "store/mail_temporary.h"
#include "store/paths.h"
#include "watch/acknowledge.h"
#include "watch/daemon_guard.h"
#include "watch/mail_delivery.h"
#include "watch/mailbox_check.h"
#include "watch/one_line.h"
#include "watch/poll_schedule.h"
#include "watch/receive_batch.h"

namespace zuvek::watch {
namespace {

// The identity's private key for the run, wiped when the run ends, whichever way.
struct OwnSecret {
  std::array<std::uint8_t, 32> bytes{};
  OwnSecret() = default;
  OwnSecret(const OwnSecret&) = delete;
  OwnSecret& operator=(const OwnSecret&) = delete;
  ~OwnSecret() { wipe_bytes(bytes.data(), bytes.size()); }
  std::span<const std::uint8_t, 32> view() const { return bytes; }
};

// Everything start-up fixes for the loop.
struct RunState {
  WaitRequest request;
  std::uint64_t mailbox_id = 0;
  SecretString token;
  OwnSecret secret;
  crypto::Ed25519Identity signing;
  std::string own_address;
  std::string config_path;  // absolute
  std::string inbox_dir;    // absolute
  std::string server_text;
  WakeMode wake_mode = WakeMode::legacy;
  std::optional<platform::UdpSocket> socket;
  crypto::Sha256Digest token_digest{};
};

WakeMode choose_wake_mode(const WaitRequest& request) {
  if (!request.forever) return request.pop_mode ? WakeMode::legacy : WakeMode::once_exit;
  if (request.exec_command) return WakeMode::exec_hook;
  if (request.webhook_url) return WakeMode::webhook;
  return WakeMode::unarmed;
}

Result<void> take_identity(RunState& run, store::LocalIdentity identity) {
  run.mailbox_id = *identity.id;
  if (!identity.token) return Error::msg("missing token");
  run.token = std::move(*identity.token);
  const std::optional<std::string_view> email =
      identity.email ? std::optional<std::string_view>(*identity.email) : std::optional<std::string_view>("");
  ZUVEK_TRY(run.own_address, local_mailbox_address(email));
  run.token_digest = sha256_trimmed(run.token.view());
  ZUVEK_TRY(SecretBytes decoded, crypto::hex_decode_secret(identity.privkey_hex.view()));
  if (decoded.size() != run.secret.bytes.size()) return Error::msg("bad privkey");
  std::copy(decoded.span().begin(), decoded.span().end(), run.secret.bytes.begin());
  run.signing = crypto::derive_ed25519_identity(run.secret.view());
  return {};
}

std::string banner(const RunState& run) {
  const auto& source = run.request.config_source;
  return fmt::format("[zuvek] identity={} config={} (source={}) inbox={}\n", run.own_address,
                     flatten_control_chars(run.config_path), source ? store::config_source_name(*source) : "direct",
                     flatten_control_chars(run.inbox_dir));
}

Result<void> start_up(RunState& run) {
  WaitRequest& request = run.request;
  ZUVEK_TRY(std::string strict_config, store::resolve_path_strict(request.config_path));
  const auto key = store::daemon_identity_key(store::read_identity_mailbox(strict_config));
  ZUVEK_CHECK(check_daemon_exclusivity(strict_config, key));

  run.server_text = request.server_text.empty() ? platform::format_socket_address(request.server_addr)
                                                : request.server_text;
  run.wake_mode = choose_wake_mode(request);
  if (request.forever && !request.webhook_url && !request.exec_command && !request.sink_only) {
    return Error::msg(
        "refusing to run bare `--forever` loop without `--exec` or `--webhook-url` (use `zuvek wait --once` for "
        "interactive wakeup, or pass `--sink-only` for archival-only mode)");
  }

  ZUVEK_TRY(store::LocalIdentity identity,
            account::claim_registration_ticket(request.server_addr, request.config_path, std::nullopt, true));
  if (!identity.id) return Error::msg("account not ready yet (run `zuvek init --wait`)");
  ZUVEK_CHECK(take_identity(run, std::move(identity)));

  run.config_path = store::resolve_path_lenient(request.config_path);
  run.inbox_dir = store::resolve_path_lenient(store::inbox_dir_or_default(request.inbox_dir, run.config_path));
  const store::IdentityFileState selected = store::IdentityFileState::ready(run.own_address, run.mailbox_id);
  ZUVEK_CHECK(store::bind_inbox_owner(run.inbox_dir, run.config_path,
                                      request.config_source.value_or(store::ConfigSource::Cwd), selected));
  (void)platform::create_directories(run.inbox_dir);
  store::remove_stale_mail_temporaries(run.inbox_dir);

  if (request.announce) platform::write_stderr(banner(run));
  if (!request.server_addr.is_unspecified()) {
    auto socket = platform::UdpSocket::open(request.server_addr.family);
    if (socket) run.socket.emplace(std::move(*socket));
  }
  return {};
}

// The schedule's state across iterations.
struct Loop {
  std::uint64_t max_idle_secs = kDefaultMaxIdleSecs;
  std::uint64_t last_activity_ms = 0;
  std::uint32_t consecutive_failures = 0;
  platform::Instant last_warning_at;
  std::optional<std::string> kept_failure_text;
  bool any_check_succeeded = false;
  bool last_delivery_failed = false;
  std::mt19937_64 jitter = seeded_jitter();
};

void note_recovery(Loop& loop) {
  if (loop.consecutive_failures > 0) platform::write_stderr(kRecoveredNotice);
  loop.consecutive_failures = 0;
}

WaitOutcome outcome_of(const RunState& run, std::vector<SavedMail> saved) {
  WaitOutcome outcome;
  outcome.inbox_dir = run.inbox_dir;
  outcome.saved.reserve(saved.size());
  for (SavedMail& mail : saved) {
    outcome.saved.push_back({std::move(*mail.payload), store::resolve_joined_path(run.inbox_dir, mail.file_name)});
  }
  outcome.email = run.own_address;
  outcome.config_path = run.config_path;
  if (run.request.config_source) outcome.config_source = store::config_source_name(*run.request.config_source);
  return outcome;
}

// The end of a run whose deadline passed.
Result<WaitOutcome> deadline_end(const RunState& run, const Loop& loop) {
  if (run.request.pop_mode || loop.any_check_succeeded) return outcome_of(run, {});
  return Error(deadline_error_or_default(loop.kept_failure_text));
}

std::optional<platform::Deadline> run_deadline(const WaitRequest& request) {
  if (!request.timeout_secs || request.pop_mode) return std::nullopt;
  return platform::Deadline(platform::add_ms(request.started_at, seconds_to_ms(*request.timeout_secs)));
}

Result<void> sleep_for(std::uint64_t delay_ms, const WaitRequest& request) {
  if (request.timeout_secs && !request.pop_mode) {
    delay_ms = std::min(delay_ms, remaining_ms(*request.timeout_secs, request.started_at, platform::monotonic_now()));
  }
  platform::StopInterrupts interrupts;
  return platform::sleep_unless_stopped(delay_ms);
}

bool stopped() { return platform::stop_signal_received() != 0; }

}  // namespace

Result<WaitOutcome> run_wait(WaitRequest request) {
  RunState run;
  run.request = std::move(request);
  ZUVEK_CHECK(start_up(run));
  const WaitRequest& req = run.request;

  Loop loop;
  loop.max_idle_secs = read_max_idle_secs();
  loop.last_warning_at = req.started_at;
  if (auto marker = daemon::read_last_activity(req.config_path)) {
    loop.last_activity_ms = *marker;
  } else {
    loop.last_activity_ms = platform::system_time_ms();
    daemon::write_last_activity(req.config_path, loop.last_activity_ms);
  }

  const MailboxAccess access{req.server_addr, run.mailbox_id, run.token.view(), run.token_digest,
                             run.socket ? &*run.socket : nullptr, req.pop_mode};
  const DeliveryRun delivery_run{run.own_address, run.signing.key_id, run.signing.pubkey_hex, run.secret.view(),
                                 run.server_text,  run.config_path,     run.inbox_dir,           req.forever};
  const DeliveryTargets targets{req.webhook_url,
                                req.webhook_token ? std::optional<SecretString>(req.webhook_token->clone()) : std::nullopt,
                                req.exec_command};
  const std::optional<platform::Deadline> deadline = run_deadline(req);
  const bool loopback = req.server_addr.is_loopback();

  for (;;) {
    if (stopped()) return platform::stopped_error();
    const WakeMode mode = loop.last_delivery_failed ? WakeMode::hook_error : run.wake_mode;
    if (deadline && deadline_reached(*req.timeout_secs, req.started_at, platform::monotonic_now())) {
      return deadline_end(run, loop);
    }
    auto checked = [&] {
      platform::StopInterrupts interrupts;
      return check_mailbox(access, mode, deadline);
    }();
    if (!checked) return std::move(checked).error();
    CheckResult& check = *checked;

    if (check.response) {
      note_recovery(loop);
      BatchResult batch = receive_batch(check.response->messages, {run.secret.view(), run.own_address,
                                                                     req.config_path, run.inbox_dir});
      check.response.reset();
      for (const std::string& line : batch.warnings) platform::write_stderr(line);
      // Stopped before the acknowledgement: the mail stays on the server and comes again.
      if (stopped()) return platform::stopped_error();
      const bool maybe_acknowledged =
          acknowledge_messages(req.server_addr, run.mailbox_id, run.token.view(), batch.acknowledged,
                               acknowledgement_mode(req.forever, !batch.saved.empty(), mode));
      const bool delivery_failed = deliver_saved_mail(delivery_run, targets, batch.saved, maybe_acknowledged);
      if (batch.persistence_failure) {
        const std::string text = persistence_failure_text(run.inbox_dir, *batch.persistence_failure);
        platform::write_stderr(fmt::format("zuvek error: {}\n", text));
        return Error(text);
      }
      if (!batch.saved.empty()) {
        loop.last_activity_ms = platform::system_time_ms();
        daemon::write_last_activity(req.config_path, loop.last_activity_ms);
        if (!req.forever) return outcome_of(run, std::move(batch.saved));
        if (req.webhook_url || req.exec_command) loop.last_delivery_failed = delivery_failed;
      }
    }
    if (stopped()) return platform::stopped_error();

    if (check.succeeded) {
      note_recovery(loop);
      loop.any_check_succeeded = true;
      loop.kept_failure_text.reset();
    }
    if (check.failure_text) {
      if (loop.consecutive_failures < UINT32_MAX) ++loop.consecutive_failures;
      const std::uint64_t delay = failure_backoff_delay(loop.consecutive_failures, loop.jitter);
      const platform::Instant now = platform::monotonic_now();
      if (loop.consecutive_failures == 1 ||
          (now >= loop.last_warning_at && platform::ms_between(loop.last_warning_at, now) / 1000 >= 600)) {
        platform::write_stderr(backoff_warning_line(*check.failure_text, delay));
        loop.last_warning_at = now;
      }
      loop.kept_failure_text = std::move(check.failure_text);
      ZUVEK_CHECK(sleep_for(delay, req));
      continue;
    }
    if (req.timeout_secs &&
        (*req.timeout_secs == 0 || deadline_reached(*req.timeout_secs, req.started_at, platform::monotonic_now()))) {
      return deadline_end(run, loop);
    }
    if (auto marker = daemon::read_last_activity(req.config_path); marker && *marker > loop.last_activity_ms) {
      loop.last_activity_ms = *marker;
    }
    const std::uint64_t now_ms = platform::system_time_ms();
    const std::uint64_t idle = now_ms > loop.last_activity_ms ? now_ms - loop.last_activity_ms : 0;
    ZUVEK_CHECK(sleep_for(idle_poll_delay(check.hint_secs, req.forever, loopback, idle, loop.max_idle_secs, loop.jitter),
                          req));
  }
}

}  // namespace zuvek::watch
