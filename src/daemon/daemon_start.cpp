// daemon start: the background process is this program's own executable, run as
// `wait --forever` in a session of its own, reading nothing, writing into its log. The webhook
// URL and token travel in its environment: its arguments are visible to every local user.
#include "daemon/daemon_command.h"

#include "daemon/control_lock.h"
#include "daemon/pid_record.h"
#include "daemon/pid_record_write.h"
#include "daemon/process_ownership.h"
#include "daemon/stale_pid_file.h"
#include "daemon/webhook_token.h"
#include "platform/child_process.h"
#include "platform/env_block.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/process_handle.h"
#include "store/paths.h"

namespace zuvek::daemon {
namespace {

using Variables = std::vector<std::pair<std::string, SecretString>>;

// The value found for name, else for its alias (both unchanged, untrimmed).
std::optional<std::string> value_or_alias(ArgWords words, std::string_view name, std::string_view alias) {
  if (auto value = find_option_value(words, name)) return value;
  return find_option_value(words, alias);
}

platform::SpawnRequest background_process(const DaemonSetup& setup, ArgWords words, const EnvLookup& env,
                                          const std::string& own_executable, int log) {
  platform::SpawnRequest request;
  request.program = platform::kOwnExecutable;
  request.arguments = {own_executable, "wait", "--forever", "--config", setup.config_path,
                       "--identity", setup.key->email, "--inbox-dir", setup.inbox_dir};
  if (auto server = find_option_value(words, "--server")) {
    request.arguments.push_back("--server");
    request.arguments.push_back(*server);
  }
  if (auto exec = value_or_alias(words, "--exec", "--on-mail")) {
    request.arguments.push_back("--exec");
    request.arguments.push_back(*exec);
  }
  if (has_flag(words, "--sink-only")) request.arguments.push_back("--sink-only");

  Variables set;
  set.emplace_back("ZUVEK_CONFIG", SecretString(store::display_path(setup.config_path)));
  set.emplace_back("ZUVEK_IDENTITY", SecretString(setup.key->email));
  if (auto url = value_or_alias(words, "--webhook-url", "--callback-url")) {
    set.emplace_back("ZUVEK_WEBHOOK_URL", SecretString(*url));
    wipe_string(*url);
  }
  if (auto token = webhook_token_or_env(words, env)) set.emplace_back("ZUVEK_WEBHOOK_TOKEN", std::move(*token));
  request.environment = platform::env_with(set);
  request.input = platform::ChildStdio::null;
  request.output = platform::ChildStdio::descriptor;
  request.error = platform::ChildStdio::descriptor;
  request.output_descriptor = log;
  request.error_descriptor = log;
  request.new_session = true;
  return request;
}

// The record names a verified daemon of this identity: its pid. None once a stale record is gone.
Result<std::optional<std::uint32_t>> running_daemon(const DaemonSetup& setup) {
  ZUVEK_TRY(auto record, load_daemon_record(setup.config_path, setup.key));
  if (!record) return std::optional<std::uint32_t>();
  ZUVEK_TRY(auto process, check_daemon_ownership(*record, setup.config_path, setup.key->email));
  if (process) return std::optional<std::uint32_t>(record->pid);
  ZUVEK_CHECK(remove_stale_pid_file(*record));
  return std::optional<std::uint32_t>();
}

}  // namespace

Result<void> start_daemon(const DaemonSetup& setup, ArgWords words, const EnvLookup& env) {
  if (!platform::target_kind(setup.config_path))
    return Error("identity not initialized in current directory (run `zuvek init` first)");
  ZUVEK_TRY(auto webhook, require_option_value(words, "--webhook-url", "--callback-url", "ZUVEK_WEBHOOK_URL", env));
  ZUVEK_TRY(auto exec, require_option_value(words, "--exec", "--on-mail", "ZUVEK_ON_MAIL", env));
  if (!webhook && !exec && !has_flag(words, "--sink-only"))
    return Error(
        "refusing to start bare daemon without a wake target (pass --webhook-url <url> or --exec '<cmd>'; for "
        "interactive agent wakeups use `zuvek wait --once`; pass --sink-only only for archival-only mode)");
  if (webhook) wipe_string(*webhook);
  if (!setup.key) return Error("account not ready yet (run `zuvek init --wait`)");
  ZUVEK_CHECK(platform::create_directories(setup.config_dir));

  ZUVEK_TRY(DaemonControlLock lock, acquire_daemon_control_lock(setup.lock_path));
  ZUVEK_TRY(auto running, running_daemon(setup));
  if (running) return print_daemon_result(running_result(setup, *running, "already_running"));

  (void)platform::create_directories(setup.inbox_dir);
  ZUVEK_TRY(platform::FileDescriptor log, platform::open_file_append(setup.files.log_path));
  ZUVEK_TRY(std::string own_executable, platform::own_executable_path());
  ZUVEK_TRY(platform::ChildProcess child,
            platform::ChildProcess::spawn(background_process(setup, words, env, own_executable, log.get())));
  log.reset();
  ZUVEK_TRY(std::uint32_t pid, write_daemon_pid_record(std::move(child), setup.files.pid_path, setup.key->email,
                                                       setup.key->mailbox_id, store::display_path(setup.config_path)));
  return print_daemon_result(running_result(setup, pid, "started"));
}

}  // namespace zuvek::daemon
