#include "daemon/process_liveness.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process_state.h"

namespace zuvek::daemon {
namespace {

bool running(std::uint32_t pid) {
  auto result = is_process_running(pid);
  EXPECT_TRUE(result) << result.error().message();
  return result && *result;
}

TEST(ProcessLivenessTest, LiveZombieAndReapedChild) {
  EXPECT_TRUE(running(static_cast<std::uint32_t>(::getpid())));
  const pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  EXPECT_TRUE(running(static_cast<std::uint32_t>(child)));
  ::kill(child, SIGKILL);
  // Until reaped the child is a zombie: it has ended.
  for (int i = 0; i < 2000; ++i) {
    if (!running(static_cast<std::uint32_t>(child))) break;
    ::usleep(5000);
  }
  EXPECT_FALSE(running(static_cast<std::uint32_t>(child)));
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(running(static_cast<std::uint32_t>(child)));
}

TEST(ProcessLivenessTest, ProcessOfAnotherUserIsRunning) {
  // Init belongs to root; an unprivileged caller gets EPERM, which means it exists. Run as
  // root, a child drops to another user first so that the refusal is what it sees.
  EXPECT_TRUE(running(1));
  if (::geteuid() != 0) return;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    auto result = is_process_running(1);
    ::_exit(result && *result ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessLivenessTest, IdsThatAreNoProcessAreNeverSignalled) {
  // 0 and the ids that become negative would address process groups; both must be "not running".
  for (std::uint32_t pid : {0u, platform::largest_process_id() + 1, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(pid);
    EXPECT_FALSE(running(pid));
  }
}

}  // namespace
}  // namespace zuvek::daemon
