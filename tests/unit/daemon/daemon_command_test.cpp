/*
 * Runs the stop and status commands with captured output and an injected environment, so neither
 * test depends on the real one.
 */
#include "daemon/daemon_command.h"

#include <gtest/gtest.h>

#include "../support/disk_test.h"

namespace zuvek::daemon {
namespace {

using DaemonCommandTest = zuvek::testing::DiskTest;

// Reports each variable as unset.
const EnvLookup kNoEnv = [](std::string_view) { return std::optional<std::string>(); };

TEST_F(DaemonCommandTest, StopWithoutAConfigDirectoryTakesNoLockAndCreatesNothing) {
  const std::vector<std::string> words = {"zuvek", "daemon", "stop"};
  ::testing::internal::CaptureStdout();
  // With nothing to stop the command still succeeds and prints its status.
  const Result<void> done = run_daemon_command(at("missing/identity.json"), "stop", words, kNoEnv);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "{\"status\":\"not_running\"}\n");
  EXPECT_TRUE(done);
  // An empty root shows that neither the config directory nor a lock file was made.
  EXPECT_TRUE(names_in(dir_->path()).empty());
}

TEST_F(DaemonCommandTest, StatusWithoutARecordNamesConfigAndInbox) {
  // A blank --inbox-dir counts as not given, so the environment value is used.
  const std::vector<std::string> words = {"zuvek", "daemon", "status", "--inbox-dir", " "};
  const EnvLookup env = [this](std::string_view name) {
    return name == "ZUVEK_INBOX_DIR" ? std::optional<std::string>(at("mail\\box")) : std::nullopt;
  };
  ::testing::internal::CaptureStdout();
  const Result<void> done = run_daemon_command(at("identity.json"), "status", words, env);
  // The path holds one backslash, which JSON output has to double.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "{\"config\":\"" + at("identity.json") + "\",\"inbox_dir\":\"" + at("mail\\\\box") +
                "\",\"status\":\"stopped\"}\n");
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace zuvek::daemon
