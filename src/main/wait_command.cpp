#include "main/wait_command.h"

#include <utility>

#include "base/secret.h"
#include "daemon/webhook_token.h"
#include "main/dispatch.h"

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

// The waiting routine belongs to mail watching, which this build does not have yet.
Result<void> wait_not_available(const Run& run) {
  return Error::msg("command `zuvek {}` is not available in this build", run.command);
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
  (void)plan;
  return wait_not_available(run);
}

Result<void> run_pop_command(const Run& run) {
  WaitPlan plan = plan_pop(run);
  (void)plan;
  return wait_not_available(run);
}

}  // namespace zuvek::cli
