#include "watch/wait_outcome.h"

#include <fmt/core.h>

#include "base/text.h"
#include "json/writer.h"
#include "store/paths.h"
#include "watch/one_line.h"

namespace zuvek::watch {
namespace {

void write_rearm(json::Writer& w, const RearmPlan& plan) {
  w.begin_object();
  w.key("action");
  w.string("relaunch_wait_with_same_invocation");
  for (const char* flag : {"reuse_working_dir", "reuse_env", "reuse_args"}) {
    w.key(flag);
    w.boolean(true);
  }
  w.key("drop_value_flag");
  w.string("--timeout");
  w.key("ensure_flag");
  w.string("--once");
  w.key("preserve_handoff_json");
  w.boolean(plan.preserve_handoff_json);
  w.key("requires_host_invocation");
  w.boolean(plan.requires_host_invocation);
  if (plan.relaunch_argv) {
    w.key("relaunch_argv");
    w.begin_array();
    for (const std::string& word : *plan.relaunch_argv) w.string(word);
    w.end_array();
  }
  w.end_object();
}

void write_optional_string(json::Writer& w, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  w.key(key);
  w.string(*value);
}

}  // namespace

std::string deadline_error_or_default(const std::optional<std::string>& kept_failure_text) {
  return kept_failure_text ? *kept_failure_text : "wait deadline expired without a successful mailbox check";
}

WaitHandoff format_wait_handoff(const WaitOutcome& outcome, const HandoffFlags& flags) {
  WaitHandoff handoff;
  handoff.inbox_dir = store::display_path(outcome.inbox_dir);
  for (const SavedMessage& message : outcome.saved) handoff.saved_files.push_back(store::display_path(message.path));
  handoff.saved_count = outcome.saved.size();
  const std::string inbox_line = flatten_control_chars(outcome.inbox_dir);
  const bool host_invocation = flags.host_invocation || !outcome.email || !outcome.config_path;

  std::string identity_suffix;
  if (outcome.config_path) {
    handoff.config_path = store::display_path(store::resolve_path_lenient(*outcome.config_path));
    if (!host_invocation) {
      std::vector<std::string> argv{"wait",         "--once",       "--config", *handoff.config_path, "--identity",
                                    *outcome.email, "--inbox-dir", store::display_path(store::resolve_path_lenient(outcome.inbox_dir))};
      if (flags.server_text) {
        const std::string_view server = trim_whitespace(*flags.server_text);
        if (!server.empty()) {
          argv.emplace_back("--server");
          argv.emplace_back(server);
        }
      }
      if (flags.handoff_json) argv.emplace_back("--handoff-json");
      if (flags.sink_only) argv.emplace_back("--sink-only");
      handoff.rearm.relaunch_argv = std::move(argv);
      identity_suffix = fmt::format(" (identity: {}, config: `{}`)", *outcome.email,
                                    flatten_control_chars(*outcome.config_path));
    }
  }
  handoff.email = outcome.email;
  if (outcome.config_source) handoff.config_source = std::string(*outcome.config_source);

  std::string command;
  if (flags.once) {
    command = "zuvek wait --once";
    handoff.trigger = "wait_once";
  } else {
    const std::uint64_t seconds = flags.timeout_secs.value_or(60);
    command = fmt::format("zuvek wait --timeout {}", seconds);
    handoff.trigger = "wait_timeout";
    handoff.timeout_secs = seconds;
  }
  if (!outcome.saved.empty()) {
    handoff.status = "received";
    handoff.notice = fmt::format(
        "[zuvek local inbox handoff] Saved {} {} in this batch to `{}`{}. This `{}` run has ended. To stay armed, "
        "first relaunch the same `zuvek wait` invocation (same working directory, environment, and options/flags, "
        "ensuring `--once` and dropping any `--timeout`) via your host's background task tool BEFORE processing "
        "this batch; do not block the foreground waiting for the next message.",
        outcome.saved.size(), outcome.saved.size() == 1 ? "message" : "messages", inbox_line, identity_suffix,
        command);
  } else {
    handoff.status = "timeout";
    handoff.notice = fmt::format(
        "[zuvek local inbox handoff] Saved 0 messages in this batch; `{}` timed out (inbox dir: `{}`){}. This `{}` "
        "run has ended. If you still need mail monitoring, relaunch the same `zuvek wait` invocation (same working "
        "directory, environment, and options/flags, ensuring `--once` and dropping any `--timeout`) via your "
        "host's background task tool; do not block the foreground waiting for the next message.",
        command, inbox_line, identity_suffix, command);
  }
  handoff.rearm.preserve_handoff_json = flags.handoff_json;
  handoff.rearm.requires_host_invocation = host_invocation;
  return handoff;
}

SecretString saved_payloads_json(const std::vector<SavedMessage>& saved) {
  json::Writer w(json::Style::Compact);
  w.begin_array();
  for (const SavedMessage& message : saved) crypto::write_cleartext_payload(w, message.payload);
  w.end_array();
  return w.take_secret();
}

SecretString serialize_handoff_report(std::string_view schema_version, const std::vector<SavedMessage>& saved,
                                     const WaitHandoff& handoff) {
  json::Writer w(json::Style::Compact);
  w.begin_object();
  w.key("schema_version");
  w.string(schema_version);
  w.key("messages");
  w.begin_array();
  for (const SavedMessage& message : saved) crypto::write_cleartext_payload(w, message.payload);
  w.end_array();
  w.key("handoff");
  w.begin_object();
  w.key("status");
  w.string(handoff.status);
  w.key("wait_ended");
  w.boolean(true);
  w.key("trigger");
  w.string(handoff.trigger);
  if (handoff.timeout_secs) {
    w.key("timeout_secs");
    w.u64(*handoff.timeout_secs);
  }
  write_optional_string(w, "email", handoff.email);
  write_optional_string(w, "config_path", handoff.config_path);
  write_optional_string(w, "config_source", handoff.config_source);
  w.key("saved_count");
  w.u64(handoff.saved_count);
  w.key("inbox_dir");
  w.string(handoff.inbox_dir);
  w.key("saved_files");
  w.begin_array();
  for (const std::string& file : handoff.saved_files) w.string(file);
  w.end_array();
  w.key("rearm_first");
  w.boolean(true);
  w.key("rearm");
  write_rearm(w, handoff.rearm);
  w.key("notice");
  w.string(handoff.notice);
  w.end_object();
  w.end_object();
  return w.take_secret();
}

}  // namespace zuvek::watch
