#include "daemon/pid_record_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "../support/disk_test.h"

namespace zuvek::daemon {
namespace {

class PidRecordWriteTest : public zuvek::testing::DiskTest {
 protected:
  platform::ChildProcess sleeper() {
    platform::SpawnRequest request;
    request.program = "/bin/sleep";
    request.arguments = {"sleep", "30"};
    request.new_session = true;
    auto child = platform::ChildProcess::spawn(request);
    EXPECT_TRUE(child);
    return std::move(*child);
  }
};

TEST_F(PidRecordWriteTest, RecordIsExactAndTheChildRunsOn) {
  platform::ChildProcess child = sleeper();
  const int pid = child.pid();
  auto written = write_daemon_pid_record(std::move(child), at("daemon.pid"), "a-t7@mail.zuvek.example", 7,
                                         "/c/\"identity\".json");
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, static_cast<std::uint32_t>(pid));
  EXPECT_EQ(content_of(at("daemon.pid")),
            fmt::format("{{\"pid\":{},\"email\":\"a-t7@mail.zuvek.example\",\"mailbox_id\":7,"
                        "\"config_path\":\"/c/\\\"identity\\\".json\"}}",
                        pid));
  EXPECT_EQ(mode_of(at("daemon.pid")), 0600u);
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST_F(PidRecordWriteTest, UnstorableRecordRollsTheChildBack) {
  make_file(at("file"), "");
  platform::ChildProcess child = sleeper();
  const int pid = child.pid();
  auto written = write_daemon_pid_record(std::move(child), at("file/daemon.pid"), "a-t7@mail.zuvek.example", 7, "/c");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message().starts_with("failed to write daemon pid record '" + at("file/daemon.pid") +
                                                    "': failed to create directory"))
      << written.error().message();
  EXPECT_TRUE(written.error().message().ends_with(fmt::format("; rolled back spawned child pid {}", pid)));
  EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
}

}  // namespace
}  // namespace zuvek::daemon
