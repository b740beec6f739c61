#include "main/wait_command.h"

#include <utility>

#include "base/secret.h"
#include "daemon/webhook_token.h"
#include "main/dispatch.h"
#include "platform/std_streams.h"
#include "platform/stop_signal.h"
#include "watch/run_wait.h"

namespace zuvek::cli {
namespace {

watch::WaitRequest base_request(const Run& run) {
  watch::WaitRequest request;
  request.inbox_dir = run.context.inbox_dir;
  request.started_at = run.started_at;
  request.server_addr = run.context.server_addr;
  request.config_path = run.context.config_path;
  request.server_text = run.context.server_text;
  request.config_source = run.context.config_source;
  return request;
}

// Runs the routine with the stop handlers in place, so that SIGTERM and SIGINT end it at a
// safe point with every lock released.
Result<watch::WaitOutcome> run_routine(watch::WaitRequest request) {
  platform::install_stop_handlers();
  return watch::run_wait(std::move(request));
}

}  // namespace

Result<WaitPlan> plan_wait(const Run& run) {
  WaitPlan plan{base_request(run)};
  watch::WaitRequest& request = plan.request;
  request.sink_only = has_flag(run.words, "--sink-only");
  plan.once = has_flag(run.words, "--once") || find_option_value(run.words, "--timeout") == "0";
  request.forever = run.command == "daemon" || has_flag(run.words, "--forever");
  plan.handoff_json = has_flag(run.words, "--handoff-json");
  ZUVEK_TRY(request.webhook_url,
            require_option_value(run.words, "--webhook-url", "--callback-url", "ZUVEK_WEBHOOK_URL", run.env));
  request.webhook_token = daemon::webhook_token_or_env(run.words, run.env);
  ZUVEK_TRY(request.exec_command, require_option_value(run.words, "--exec", "--on-mail", "ZUVEK_ON_MAIL", run.env));
  plan.delivery_or_test = request.webhook_url || request.webhook_token || request.exec_command ||
                          test_overrides_present(run.env);
  request.announce = run.command == "wait" ? !plan.handoff_json : request.forever;
  request.timeout_secs = run.context.wait_timeout_secs;
  request.pop_mode = false;
  return plan;
}

WaitPlan plan_pop(const Run& run) {
  WaitPlan plan{base_request(run)};
  plan.request.timeout_secs = 0;
  plan.request.pop_mode = true;
  return plan;
}

Result<void> run_wait_command(const Run& run) {
  ZUVEK_TRY(WaitPlan plan, plan_wait(run));
  const bool forever = plan.request.forever;
  watch::HandoffFlags flags{plan.once, plan.request.timeout_secs, plan.handoff_json, plan.request.server_text,
                            plan.request.sink_only, plan.delivery_or_test};
  ZUVEK_TRY(watch::WaitOutcome outcome, run_routine(std::move(plan.request)));
  if (forever) return {};
  const watch::WaitHandoff handoff = watch::format_wait_handoff(outcome, flags);
  if (flags.handoff_json) {
    SecretString report = watch::serialize_handoff_report("1.0", outcome.saved, handoff);
    report.append("\n");
    return platform::write_stdout(report.view());
  }
  SecretString list = watch::saved_payloads_json(outcome.saved);
  list.append("\n");
  ZUVEK_CHECK(platform::write_stdout(list.view()));
  platform::write_stderr(handoff.notice + "\n");
  return {};
}

Result<void> run_pop_command(const Run& run) {
  WaitPlan plan = plan_pop(run);
  ZUVEK_TRY(watch::WaitOutcome outcome, run_routine(std::move(plan.request)));
  SecretString list = watch::saved_payloads_json(outcome.saved);
  list.append("\n");
  return platform::write_stdout(list.view());
}

}  // namespace zuvek::cli
