#include "daemon/daemon_command.h"

#include "base/text.h"
#include "daemon/control_lock.h"
#include "daemon/daemon_stop.h"
#include "daemon/pid_record.h"
#include "daemon/process_ownership.h"
#include "daemon/stale_pid_file.h"
#include "json/value.h"
#include "json/writer.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/std_streams.h"
#include "store/paths.h"

namespace zuvek::daemon {
namespace {

std::optional<std::string> key_email(const DaemonSetup& setup) {
  if (!setup.key) return std::nullopt;
  return setup.key->email;
}

DaemonResult stopped_result(const DaemonSetup& setup) {
  return DaemonResult{"stopped", store::display_path(setup.config_path), std::nullopt,
                      store::display_path(setup.inbox_dir), std::nullopt, std::nullopt};
}

// The first text that is not blank: the first --inbox-dir value, ZUVEK_INBOX_DIR, the config
// directory's "inbox"; used untrimmed.
std::string daemon_inbox_dir(ArgWords words, const EnvLookup& env, std::string_view config_path) {
  if (auto value = find_option_value(words, "--inbox-dir"); value && !trim_whitespace(*value).empty())
    return store::resolve_path_lenient(*value);
  if (auto value = env("ZUVEK_INBOX_DIR"); value && !trim_whitespace(*value).empty())
    return store::resolve_path_lenient(*value);
  return store::resolve_path_lenient(store::default_inbox_path(config_path));
}

Result<void> stop(const DaemonSetup& setup) {
  if (!platform::target_kind(setup.config_dir)) return print_daemon_result({"not_running"});
  ZUVEK_TRY(DaemonControlLock lock, acquire_daemon_control_lock(setup.lock_path));
  ZUVEK_TRY(auto record, load_daemon_record(setup.config_path, setup.key));
  if (!record) return print_daemon_result({"not_running"});
  ZUVEK_TRY(auto process, check_daemon_ownership(*record, setup.config_path, key_email(setup)));
  if (!process) {
    ZUVEK_CHECK(remove_stale_pid_file(*record));
    return print_daemon_result({"not_running"});
  }
  ZUVEK_CHECK(stop_daemon_process(*process, record->path));
  ZUVEK_CHECK(remove_stale_pid_file(*record));
  DaemonResult result{"stopped"};
  result.pid = record->pid;
  return print_daemon_result(result);
}

Result<void> status(const DaemonSetup& setup) {
  ZUVEK_TRY(auto record, load_daemon_record(setup.config_path, setup.key));
  if (!record) return print_daemon_result(stopped_result(setup));
  ZUVEK_TRY(auto process, check_daemon_ownership(*record, setup.config_path, key_email(setup)));
  if (process) return print_daemon_result(running_result(setup, record->pid, "running"));
  if (!platform::target_kind(setup.config_dir)) return print_daemon_result(stopped_result(setup));
  ZUVEK_TRY(DaemonControlLock lock, acquire_daemon_control_lock(setup.lock_path));
  ZUVEK_TRY(bool removed, remove_stale_pid_file(*record));
  if (removed) return print_daemon_result(stopped_result(setup));
  // The record changed meanwhile: look once more, under the lock.
  ZUVEK_TRY(record, load_daemon_record(setup.config_path, setup.key));
  if (!record) return print_daemon_result(stopped_result(setup));
  ZUVEK_TRY(process, check_daemon_ownership(*record, setup.config_path, key_email(setup)));
  if (process) return print_daemon_result(running_result(setup, record->pid, "running"));
  ZUVEK_CHECK(remove_stale_pid_file(*record));
  return print_daemon_result(stopped_result(setup));
}

}  // namespace

Result<DaemonSetup> daemon_setup(std::string_view config_path, ArgWords words, const EnvLookup& env) {
  DaemonSetup setup;
  ZUVEK_TRY(setup.config_path, store::resolve_path_strict(config_path));
  setup.config_dir = store::config_dir(setup.config_path);
  setup.key = store::daemon_identity_key(store::read_identity_mailbox(setup.config_path));
  setup.files = daemon_pid_and_log_paths(setup.config_path, setup.key);
  setup.lock_path = daemon_lock_path(setup.config_path, setup.key);
  setup.inbox_dir = daemon_inbox_dir(words, env, setup.config_path);
  return setup;
}

Result<void> print_daemon_result(const DaemonResult& result) {
  json::Object object;
  object.emplace("status", result.status);
  if (result.config) object.emplace("config", *result.config);
  if (result.email) object.emplace("email", *result.email);
  if (result.inbox_dir) object.emplace("inbox_dir", *result.inbox_dir);
  if (result.log) object.emplace("log", *result.log);
  if (result.pid) object.emplace("pid", static_cast<std::uint64_t>(*result.pid));
  return platform::write_stdout(json::to_compact(json::Value(std::move(object))) + "\n");
}

DaemonResult running_result(const DaemonSetup& setup, std::uint32_t pid, std::string status) {
  DaemonResult result{std::move(status), store::display_path(setup.config_path),
                      setup.key ? setup.key->email : std::string(), store::display_path(setup.inbox_dir),
                      store::display_path(setup.files.log_path), pid};
  return result;
}

Result<void> run_daemon_command(std::string_view config_path, std::string_view action, ArgWords words,
                                const EnvLookup& env) {
  ZUVEK_TRY(DaemonSetup setup, daemon_setup(config_path, words, env));
  if (action == "start") return start_daemon(setup, words, env);
  if (action == "stop") return stop(setup);
  if (action == "status") return status(setup);
  return Error::msg("unknown daemon action '{}' (expected start, stop, or status)", action);
}

}  // namespace zuvek::daemon
