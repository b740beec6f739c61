/*
 * Starts real shell children and watches them through ProcessHandle while ChildProcess keeps the
 * right to reap them. The tests walk a process through its stages: running, ended but unreaped,
 * and reaped. Because a fork and the exec after it take time, they poll until the process shows
 * the expected command line before acting on it.
 */
#include "platform/process_handle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_process.h"
#include "platform/files.h"

namespace zuvek::platform {
namespace {

// With sh -c, the words after the script become $0 and $1, so they change the shell's command line
// but not what the script does. A failed spawn is only recorded by EXPECT_TRUE.
ChildProcess start(std::string script, bool group) {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.arguments = {"sh", "-c", std::move(script), "zuvek-marker", "two words"};
  request.own_process_group = group;
  auto child = ChildProcess::spawn(request);
  EXPECT_TRUE(child) << child.error().message();
  return std::move(*child);
}

TEST(ProcessHandle, ImageShowsExecutableAndWordsOfALiveProcessOnly) {
  ChildProcess child = start("exec sleep 30", false);
  auto handle = ProcessHandle::open(static_cast<std::uint32_t>(child.pid()));
  // The first check is for an error, the second for a process that was not found.
  ASSERT_TRUE(handle && *handle);
  // Until the exec has happened the image is the shell's; wait for sleep's.
  std::optional<ProcessImage> image;
  for (int i = 0; i < 2000; ++i) {
    auto read = (*handle)->image();
    ASSERT_TRUE(read) << read.error().message();
    image = *read;
    // The shell's own image has five arguments and sleep's has two, so the count tells whether the
    // exec is done.
    if (image && image->arguments.size() == 2) break;
    ::usleep(5000);
  }
  ASSERT_TRUE(image);
  EXPECT_EQ(image->arguments, (std::vector<std::string>{"sleep", "30"}));
  ASSERT_TRUE(image->executable);
  EXPECT_TRUE(image->executable->ends_with("/sleep")) << *image->executable;
  auto ended = (*handle)->ended();
  ASSERT_TRUE(ended);
  EXPECT_FALSE(*ended);

  child.kill();
  ASSERT_TRUE(child.wait());
  // Ended (reaped, or a zombie): nothing is read under its id any more.
  auto gone = (*handle)->image();
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
  // Signalling the group of an ended process still reports success.
  EXPECT_TRUE((*handle)->terminate_group());
}

TEST(ProcessHandle, ZombieCountsAsEndedButNotAsReaped) {
  ChildProcess child = start("exit 0", false);
  auto handle = ProcessHandle::open(static_cast<std::uint32_t>(child.pid()));
  ASSERT_TRUE(handle && *handle);
  auto ended = (*handle)->wait_end(Deadline::after_ms(5000));
  ASSERT_TRUE(ended);
  // The exited child stays a zombie until child.wait(), so ended() and reaped() can be told apart
  // here.
  EXPECT_TRUE(*ended);  // not yet reaped by us
  auto reaped = (*handle)->reaped();
  ASSERT_TRUE(reaped) << reaped.error().message();
  EXPECT_FALSE(*reaped);
  ASSERT_TRUE(child.wait());
  reaped = (*handle)->reaped();
  ASSERT_TRUE(reaped) << reaped.error().message();
  EXPECT_TRUE(*reaped);
}

TEST(ProcessHandle, TerminateGroupReachesTheLeadersChildren) {
  char name[] = "/tmp/group-pid-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::close(file);
  // The shell leads its own group, and the background sleep joins it because a non-interactive
  // shell has no job control. On TERM the trap ends the shell with code 0, which the status check
  // below relies on.
  ChildProcess child = start(std::string("trap 'exit 0' TERM; sleep 30 & echo $! > ") + name + "; wait", true);
  auto handle = ProcessHandle::open(static_cast<std::uint32_t>(child.pid()));
  ASSERT_TRUE(handle && *handle);
  std::string sleeper;
  // mkstemp left the file empty, so any content is the id the shell echoed; std::stoul stops at
  // the newline.
  for (int i = 0; i < 2000 && sleeper.empty(); ++i) {
    ::usleep(5000);
    auto read = read_file(name);
    if (read) sleeper = *read;
  }
  ::unlink(name);
  ASSERT_FALSE(sleeper.empty());
  auto sleeper_handle = ProcessHandle::open(static_cast<std::uint32_t>(std::stoul(sleeper)));
  ASSERT_TRUE(sleeper_handle && *sleeper_handle);
  // Until its exec the forked shell would take the TERM for its parent's trap and run on.
  for (int i = 0; i < 2000; ++i) {
    auto image = (*sleeper_handle)->image();
    if (image && *image && (*image)->arguments == std::vector<std::string>{"sleep", "30"}) break;
    ::usleep(5000);
  }
  ASSERT_TRUE((*handle)->terminate_group());
  auto ended = (*handle)->wait_end(Deadline::after_ms(5000));
  ASSERT_TRUE(ended);
  EXPECT_TRUE(*ended);
  auto status = child.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  // Ended (a zombie nobody has reaped yet counts), whoever has its id by now.
  ended = (*sleeper_handle)->wait_end(Deadline::after_ms(10000));
  ASSERT_TRUE(ended);
  EXPECT_TRUE(*ended);
}

TEST(ProcessHandle, NoSuchProcessIsNone) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  // The child is already reaped, so its id names nothing: the call succeeds without a handle. Id 0
  // below is an error instead.
  auto handle = ProcessHandle::open(static_cast<std::uint32_t>(pid));
  ASSERT_TRUE(handle);
  EXPECT_FALSE(*handle);
  EXPECT_FALSE(ProcessHandle::open(0));
}

TEST(OwnExecutable, IsThisTestProgram) {
  auto path = own_executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->ends_with("/unit_platform")) << *path;
  EXPECT_EQ(strip_deleted_suffix("/usr/bin/zuvek (deleted)"), "/usr/bin/zuvek");
  EXPECT_EQ(strip_deleted_suffix("/usr/bin/zuvek"), "/usr/bin/zuvek");
}

}  // namespace
}  // namespace zuvek::platform
