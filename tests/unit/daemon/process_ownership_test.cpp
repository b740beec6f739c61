#include "daemon/process_ownership.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include "daemon/daemon_stop.h"
#include "platform/child_process.h"
#include "platform/files.h"

#include "../support/disk_test.h"

namespace zuvek::daemon {
namespace {

constexpr std::string_view kConfig = "/home/a/.zuvek/identity.json";
constexpr std::string_view kEmail = "agent-t7@mail.zuvek.example";

std::vector<std::string> words(std::initializer_list<std::string> rest) {
  std::vector<std::string> all = {"/usr/bin/zuvek"};
  all.insert(all.end(), rest);
  return all;
}

TEST(DaemonArguments, TheDaemonsOwnWordsPassAndEveryFaultHasItsReason) {
  const std::string config(kConfig);
  struct Case {
    std::vector<std::string> words;
    std::string reason;  // empty: accepted
  } cases[] = {
      {words({"wait", "--forever", "--config", config, "--identity", "agent-t7@mail.zuvek.example", "--inbox-dir",
              "/in", "--server", "s", "--exec", "x", "--sink-only"}),
       ""},
      {words({"wait", "--identity=AGENT-t7@mail.zuvek.example", "--timeout", "--once", "--config=" + config,
              "--forever"}),
       ""},
      {words({"wait"}), "process argv does not invoke `zuvek wait --forever` for 'agent-t7@mail.zuvek.example'"},
      {words({"Wait", "--forever"}),
       "process argv does not invoke `zuvek wait --forever` for 'agent-t7@mail.zuvek.example'"},
      {words({"wait", "--once", "--forever"}), "process argv contains non-daemon wait flag '--once'"},
      {words({"wait", "--once=1"}), "process argv contains unsupported flag '--once' for daemon wait"},
      {words({"wait", "--config", "a", "--config=b"}), "process argv contains duplicate `--config` flag"},
      {words({"wait", "--identity", "a", "--identity", "b"}), "process argv contains duplicate `--identity` flag"},
      {words({"wait", "--forever", "--config"}), "process argv flag '--config' is missing its value"},
      {words({"wait", "--forever", "stray"}),
       "process argv contains unexpected token 'stray' instead of valid daemon wait flags"},
      {words({"wait", "--config", "--forever", "--identity", "x"}), "process argv is missing `--forever`"},
      {words({"wait", "--forever", "--identity", "x"}), "process argv is missing `--config`"},
      {words({"wait", "--forever", "--config", config}), "process argv is missing `--identity`"},
      {words({"wait", "--forever", "--config", "/home/a/.zuvek/IDENTITY.json", "--identity", "x"}),
       "process `--config` '/home/a/.zuvek/IDENTITY.json' does not match '/home/a/.zuvek/identity.json'"},
      {words({"wait", "--forever", "--config", config, "--identity", " agent-t7@mail.zuvek.example"}),
       "process `--identity` ' agent-t7@mail.zuvek.example' does not match 'agent-t7@mail.zuvek.example'"},
  };
  for (const Case& c : cases) {
    const auto reason = check_daemon_arguments(c.words, kConfig, kEmail);
    EXPECT_EQ(reason.value_or(""), c.reason) << c.words[1];
  }
  EXPECT_TRUE(is_self_executable_name("/opt/bin/zuvek"));
  EXPECT_TRUE(is_self_executable_name("zuvek"));
  EXPECT_FALSE(is_self_executable_name("/opt/bin/zuvek-old"));
  EXPECT_FALSE(is_self_executable_name("/opt/bin/ZUVEK"));
}

// A stand-in daemon: a copy of the shell named zuvek, running a script named "wait" with the
// daemon's words, so that its executable and its command line look like the real one's.
class OwnershipTest : public zuvek::testing::DiskTest {
 protected:
  void SetUp() override {
    DiskTest::SetUp();
    ::umask(077);
    auto shell = platform::read_file("/bin/sh");
    ASSERT_TRUE(shell);
    {
      auto copy = platform::open_file_truncated(at("zuvek"), 0700);
      ASSERT_TRUE(copy && platform::write_all(*copy, *shell));
    }
    make_file(at("wait"), "trap 'exit 0' TERM\nsleep 30 &\n: > ready\nwait\n");
    config_ = at("identity.json");
  }
  platform::ChildProcess start(std::string program, std::vector<std::string> arguments) {
    platform::SpawnRequest request;
    request.program = std::move(program);
    request.arguments = arguments;
    request.working_directory = dir_->path();
    request.own_process_group = true;
    auto child = platform::ChildProcess::spawn(request);
    EXPECT_TRUE(child) << child.error().message();
    // Until its exec has happened the child shows this test's image: wait for its own (up to 10 s).
    auto handle = platform::ProcessHandle::open(static_cast<std::uint32_t>(child->pid()));
    EXPECT_TRUE(handle && *handle);
    for (int i = 0; i < 2000; ++i) {
      auto image = (*handle)->image();
      if (image && *image && (*image)->arguments == arguments) break;
      ::usleep(5000);
    }
    return std::move(*child);
  }
  // Returns once the script has set its traps (up to 10 s).
  platform::ChildProcess start_daemon() {
    platform::ChildProcess daemon =
        start(at("zuvek"), {"zuvek", "wait", "--forever", "--config", config_, "--identity", std::string(kEmail)});
    for (int i = 0; i < 2000 && !platform::path_exists(at("ready")); ++i) ::usleep(5000);
    EXPECT_TRUE(platform::path_exists(at("ready")));
    ::unlink(at("ready").c_str());
    return daemon;
  }
  LoadedDaemonRecord record_of(const platform::ChildProcess& child, bool legacy = false) {
    return {at("daemon.pid"), "x", static_cast<std::uint32_t>(child.pid()), legacy};
  }
  std::string config_;
};

TEST_F(OwnershipTest, TheDaemonIsVerifiedAndAStrangerRefused) {
  platform::ChildProcess daemon = start_daemon();
  auto verified = check_daemon_ownership(record_of(daemon), config_, std::string(kEmail));
  ASSERT_TRUE(verified) << verified.error().message();
  ASSERT_TRUE(*verified);
  EXPECT_EQ((*verified)->pid(), static_cast<std::uint32_t>(daemon.pid()));

  auto other = check_daemon_ownership(record_of(daemon), config_, std::string("other-t8@mail.zuvek.example"));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message(),
            fmt::format("refusing to manage running pid {}: process cannot be verified as the zuvek daemon for "
                        "'other-t8@mail.zuvek.example' (process `--identity` 'agent-t7@mail.zuvek.example' does not "
                        "match 'other-t8@mail.zuvek.example'); control file '{}' left untouched for manual inspection",
                        daemon.pid(), at("daemon.pid")));

  platform::ChildProcess stranger = start("/bin/sleep", {"sleep", "30"});
  auto refused = check_daemon_ownership(record_of(stranger), config_, std::string(kEmail));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("(process executable '/usr/bin/sleep' is not the expected zuvek binary)"),
            std::string::npos)
      << refused.error().message();
}

TEST_F(OwnershipTest, LegacyOrUnreadyRecordsOfALiveProcessAreRefusedUninspected) {
  platform::ChildProcess stranger = start("/bin/sleep", {"sleep", "30"});
  auto legacy = check_daemon_ownership(record_of(stranger, true), config_, std::string(kEmail));
  ASSERT_FALSE(legacy);
  EXPECT_EQ(legacy.error().message(),
            fmt::format("refusing to manage running pid {} from legacy '{}' without verifiable ownership metadata; "
                        "inspect and stop the process manually",
                        stranger.pid(), at("daemon.pid")));
  auto unready = check_daemon_ownership(record_of(stranger), config_, std::nullopt);
  ASSERT_FALSE(unready);
  EXPECT_EQ(unready.error().message(),
            fmt::format("refusing to manage running pid {} in '{}': active identity is not ready for verification; "
                        "inspect and stop manually",
                        stranger.pid(), at("daemon.pid")));
}

std::string refusal(std::uint32_t pid, std::string_view reason, const std::string& file) {
  return fmt::format("refusing to manage running pid {}: process cannot be verified as the zuvek daemon for '{}' ({}); "
                     "control file '{}' left untouched for manual inspection",
                     pid, kEmail, reason, file);
}

// Pid 1 of another user or namespace and a kernel thread (pid 2, kthreadd, where the kernel's
// threads are visible) have no executable this process may read.
TEST_F(OwnershipTest, ProcessWithoutReadableExecutableIsRefused) {
  int checked = 0;
  for (std::uint32_t pid : {1u, 2u}) {
    const std::string dir = fmt::format("/proc/{}", pid);
    char target[PATH_MAX];
    if (::access(dir.c_str(), F_OK) != 0 || ::readlink((dir + "/exe").c_str(), target, sizeof target) >= 0) continue;
    const LoadedDaemonRecord record{at("daemon.pid"), "x", pid, false};
    auto refused = check_daemon_ownership(record, config_, std::string(kEmail));
    ASSERT_FALSE(refused) << pid;
    EXPECT_EQ(refused.error().message(),
              refusal(pid, fmt::format("/proc/{}/exe is missing or unreadable", pid), at("daemon.pid")));
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "the executables of pids 1 and 2 are readable here or absent";
}

TEST_F(OwnershipTest, EndedProcessIsNotRunningWithoutInspection) {
  platform::ChildProcess daemon = start_daemon();
  const LoadedDaemonRecord record = record_of(daemon);
  daemon.kill();
  ASSERT_TRUE(daemon.wait());
  auto stale = check_daemon_ownership(record, config_, std::string(kEmail));
  ASSERT_TRUE(stale);
  EXPECT_FALSE(*stale);
}

TEST_F(OwnershipTest, StopEndsTheGroupGentlyOrByForce) {
  platform::ChildProcess daemon = start_daemon();
  auto verified = check_daemon_ownership(record_of(daemon), config_, std::string(kEmail));
  ASSERT_TRUE(verified && *verified);
  ASSERT_TRUE(stop_daemon_process(**verified, at("daemon.pid")));
  auto status = daemon.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);  // its TERM trap ran

  make_file(at("wait"), "trap '' TERM\n: > ready\nsleep 30\n");
  platform::ChildProcess stubborn = start_daemon();
  verified = check_daemon_ownership(record_of(stubborn), config_, std::string(kEmail));
  ASSERT_TRUE(verified && *verified);
  ASSERT_TRUE(stop_daemon_process(**verified, at("daemon.pid"), 200));
  status = stubborn.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
}

}  // namespace
}  // namespace zuvek::daemon
