#include "watch/exec_hook.h"

#include <fmt/core.h>

#include "platform/env_block.h"
#include "platform/io_error.h"
#include "platform/std_streams.h"
#include "platform/stop_signal.h"
#include "store/paths.h"
#include "watch/dead_letter.h"

namespace zuvek::watch {
namespace {

constexpr const char* kShell = "/bin/sh";
// How long a hook that a stop cut short has to end after SIGTERM, before SIGKILL.
constexpr std::uint64_t kHookGraceMs = 2000;

std::string flag_text(bool flag) { return flag ? "true" : "false"; }

void report_failure(const DeliveryRun& run, const MailEvent& event, const std::string& message,
                    std::uint16_t status, std::string_view reason) {
  platform::write_stderr(fmt::format("zuvek error: {}\n", message));
  append_dead_letter(std::string(run.inbox_dir), event.envelope, status, message, reason);
  platform::write_stderr(fmt::format("zuvek error: exec hook failed ({}) (msg_id={}, full message preserved at '{}')\n",
                                     message, event.envelope.data.msg_id, store::display_path(event.file_path)));
}

// Waits for the hook without a time limit. A stop signal meanwhile asks it to end at once and
// kills it after the grace. Its end is taken unreaped, so that its group's id stays its own while
// the group is signalled: after a stop, SIGKILL then goes to what is left of the group, lest a
// part that ignored SIGTERM finish its work after the event was recorded as stopped. Only an
// exit with status 0 within the grace delivers the event then; any other end is stopped_error().
Result<platform::ExitStatus> wait_for_hook(platform::ChildProcess& hook) {
  Result<std::optional<platform::ExitStatus>> ended = [&] {
    platform::StopInterrupts interrupts;
    return hook.wait_until(std::nullopt, platform::Reap::later);
  }();
  if (!ended && platform::has_io_kind(ended.error(), platform::kInterrupted)) {
    hook.ask_to_end();
    ended = hook.wait_until(platform::Deadline::after_ms(kHookGraceMs), platform::Reap::later);
  }
  if (!ended) return std::move(ended).error();
  if (platform::stop_signal_received() == 0) return hook.wait();
  hook.kill();
  (void)hook.wait();
  if (*ended && (*ended)->success()) return **ended;
  return platform::stopped_error();
}

}  // namespace

std::vector<std::pair<std::string, SecretString>> hook_variables(const DeliveryRun& run,
                                                                 const MailEvent& event,
                                                                 std::string_view envelope_json,
                                                                 std::string_view signature) {
  const MailReceivedEventData& d = event.envelope.data;
  std::vector<std::pair<std::string, SecretString>> v;
  auto set = [&v](std::string name, std::string_view value) { v.emplace_back(std::move(name), SecretString(value)); };
  set("ZUVEK_IDENTITY", run.own_address);
  set("ZUVEK_SERVER", run.server_text);
  set("ZUVEK_CONFIG", store::display_path(store::resolve_path_lenient(run.config_path)));
  set("ZUVEK_INBOX_DIR", store::display_path(store::resolve_path_lenient(run.inbox_dir)));
  set("ZUVEK_REL_PATH", d.rel_path);
  set("ZUVEK_FILE", store::display_path(event.file_path));
  set("ZUVEK_SHA256", d.content_sha256);
  set("ZUVEK_EVENT_ID", event.envelope.event_id);
  set("ZUVEK_KEY_ID", event.envelope.key_id);
  set("ZUVEK_SIGNATURE", signature);
  set("ZUVEK_ENVELOPE", envelope_json);
  set("ZUVEK_FROM", d.from);
  set("ZUVEK_TO", d.to);
  set("ZUVEK_SUBJECT", d.subject);
  set("ZUVEK_SUBJECT_TRUNCATED", flag_text(d.subject_truncated));
  set("ZUVEK_TEXT", d.body_excerpt.view());
  set("ZUVEK_BODY_TOTAL_BYTES", std::to_string(d.body_total_bytes));
  set("ZUVEK_BODY_TRUNCATED", flag_text(d.body_truncated));
  set("ZUVEK_RECEIVED_AT_MS", std::to_string(d.received_at_ms));
  return v;
}

std::int32_t hook_exit_code(const platform::ExitStatus& status) {
  if (status.code) return *status.code;
  if (status.signal) return 128 + *status.signal;
  return 1;
}

std::uint16_t clamp_hook_status(std::int32_t code) {
  if (code < 2) return 1;
  if (code > 999) return 999;
  return static_cast<std::uint16_t>(code);
}

TargetEnd run_exec_hook(const DeliveryRun& run, std::string_view given, const MailEvent& event) {
  std::string command(given);
  std::erase(command, '\0');
  const SecretString envelope = serialize_webhook_envelope(event.envelope);
  const std::string signature = sign_envelope(signer_of(run), envelope.view());

  platform::SpawnRequest request;
  request.program = kShell;
  request.arguments = {kShell, "-c", command};
  request.environment = platform::env_with(hook_variables(run, event, envelope.view(), signature));
  request.input = platform::ChildStdio::inherit;
  // Where nobody sits at a terminal (the daemon, a harness, a script) the hook leads a group of
  // its own, so that a stop reaches whatever it started; a process that leaves the group on
  // purpose is left alone. On a terminal it stays in the waiter's group: Ctrl-C reaches it there,
  // and a hook in a group of its own that read the terminal would be stopped by the system.
  request.own_process_group = !platform::standard_input_is_terminal();
  const std::uint64_t msg_id = event.envelope.data.msg_id;
  const std::string file = store::display_path(event.file_path);

  Result<platform::ChildProcess> hook = platform::ChildProcess::spawn(request);
  Result<platform::ExitStatus> ended = hook ? wait_for_hook(*hook) : Result<platform::ExitStatus>(hook.error());
  // A stop signal while it ran cuts it short, whatever its ending but success.
  if (platform::stop_signal_received() != 0 && !(ended && ended->success())) return TargetEnd::cut_short();
  if (!ended) {
    std::string message = fmt::format("--exec hook failed to spawn for msg_id={} (full message preserved at '{}'): {}",
                                      msg_id, file, ended.error().message());
    report_failure(run, event, message, 0, "exec_hook_spawn_failed");
    return TargetEnd{std::move(message)};
  }
  if (ended->success()) return {};
  const std::int32_t code = hook_exit_code(*ended);
  std::string message = fmt::format(
      "--exec hook exited with non-zero status ({}) for msg_id={} (full message preserved at '{}')", code, msg_id, file);
  report_failure(run, event, message, clamp_hook_status(code), "exec_hook_nonzero_exit");
  return TargetEnd{std::move(message)};
}

}  // namespace zuvek::watch
