#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process_io.h"
#include "platform/process_members.h"
#include "platform/signals.h"

namespace zuvek::platform {
namespace {

SpawnRequest shell(std::string script) {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.arguments = {"sh", "-c", std::move(script)};
  request.input = ChildStdio::pipe;
  request.output = ChildStdio::pipe;
  request.error = ChildStdio::pipe;
  return request;
}

ChildOutput run(const SpawnRequest& request, std::string_view input = "", ChildOutputLimits limits = {},
                ExitStatus* status = nullptr) {
  auto child = ChildProcess::spawn(request);
  EXPECT_TRUE(child) << child.error().message();
  auto output = exchange_with_child(*child, input, limits);
  EXPECT_TRUE(output) << output.error().message();
  if (output->end != ChildOutputEnd::closed) child->kill();
  auto ended = child->wait();
  EXPECT_TRUE(ended);
  if (status != nullptr) *status = *ended;
  return std::move(*output);
}

TEST(ChildProcess, InputOutputAndErrorTravelTogether) {
  ExitStatus status;
  // 1 MiB through each pipe at once: reading one stream at a time would stall the child.
  const std::string input(1 << 20, 'i');
  const ChildOutput output = run(shell("cat; head -c 1048576 /dev/zero >&2; exit 3"), input, {}, &status);
  EXPECT_EQ(output.output, input);
  EXPECT_EQ(output.error, std::string(1 << 20, '\0'));
  EXPECT_EQ(status.code, 3);
  EXPECT_FALSE(status.success());
}

TEST(ChildProcess, StartsWithDefaultSignalsAnEmptyMaskAndTheGivenEnvironment) {
  ignore_sigpipe();
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  SpawnRequest request = shell("sed -n 's/^Sig\\(Blk\\|Ign\\):\t//p' /proc/self/status; echo \"$ONLY\"; echo \"${HOME:-unset}\"");
  request.environment.emplace();
  request.environment->emplace_back("ONLY=here");
  const ChildOutput output = run(request);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  // Masks of the first 31 signals (above them are the C library's own real-time signals).
  const std::string text(output.output.view());
  std::size_t end = 0;
  const unsigned long long blocked_mask = std::stoull(text, &end, 16);
  const unsigned long long ignored_mask = std::stoull(text.substr(end + 1), nullptr, 16);
  EXPECT_EQ(blocked_mask & 0x7fffffffULL, 0u);
  EXPECT_EQ(ignored_mask & 0x7fffffffULL, 0u);  // SIGPIPE too, though this process ignores it
  EXPECT_EQ(text.substr(text.size() - 12), "\nhere\nunset\n");
}

TEST(ChildProcess, DescriptorsOfThisProcessDoNotLeakIntoTheChild) {
  auto first = ChildProcess::spawn(shell("sleep 30"));
  ASSERT_TRUE(first);
  // The second child must not hold this side of the first child's pipes.
  const std::string script = fmt::format("for n in {} {} {}; do [ -e /proc/self/fd/$n ] && echo leak $n; done; echo checked",
                                         first->input().get(), first->output().get(), first->error().get());
  EXPECT_EQ(run(shell(script)).output, "checked\n");
  first->kill();
  auto status = first->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
}

TEST(ChildProcess, OnlyTheStandardDescriptorsReachTheChild) {
  // Opened without close-on-exec, as a library or our own parent might leave one.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 3);
  // No pipeline: the shell holds a pipe's ends for a moment while it starts one. The last
  // command is no simple command, so the shell does not become ls (and show ls's descriptors).
  const std::string script = fmt::format("[ -e /proc/self/fd/{} ] && echo leak; ls /proc/$$/fd; exit", stray);
  EXPECT_EQ(run(shell(script)).output, "0\n1\n2\n");
  ::close(stray);
}

TEST(ChildProcess, GivenDescriptorBecomesOutputAndError) {
  char name[] = "/tmp/child-log-XXXXXX";
  const int log = ::mkstemp(name);
  ASSERT_GE(log, 0);
  SpawnRequest request = shell("echo out; echo err >&2");
  request.output = ChildStdio::descriptor;
  request.error = ChildStdio::descriptor;
  request.output_descriptor = log;
  request.error_descriptor = log;
  auto child = ChildProcess::spawn(request);
  ASSERT_TRUE(child);
  EXPECT_FALSE(child->output().valid());
  ASSERT_TRUE(child->wait());
  ::close(log);
  auto written = read_file(name);
  ::unlink(name);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, "out\nerr\n");

  request.output_descriptor = -1;
  EXPECT_FALSE(ChildProcess::spawn(request));
}

// Waits up to 10 s (far more than a loaded machine needs) for the group to have `count` live members.
bool group_reaches(int group, std::size_t count) {
  for (int i = 0; i < 1000; ++i) {
    auto members = live_members(Membership::group, static_cast<std::uint32_t>(group));
    if (members && members->size() == count) return true;
    ::usleep(10000);
  }
  return false;
}

TEST(ChildProcess, TerminateEndsTheGroupAndIsQuietOnceEnded) {
  // The orphaned sleep comes to this process, which leaves it unreaped for now: a zombie, as it
  // may stay for long under a busy init. It must count as gone all the same.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  SpawnRequest request = shell("sleep 30 & wait");
  request.own_process_group = true;
  auto child = ChildProcess::spawn(request);
  ASSERT_TRUE(child);
  const int group = child->pid();
  ASSERT_TRUE(group_reaches(group, 2));  // the shell and its sleep
  ASSERT_TRUE(child->terminate());
  auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_TRUE(child->terminate());
  EXPECT_TRUE(group_reaches(group, 0));  // the sleep went with its group
  EXPECT_EQ(::kill(-group, 0), 0);       // though its zombie still holds the group's id
  while (::waitpid(-group, nullptr, 0) > 0) {
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(ChildProcess, AnEndTakenUnreapedLeavesTheGroupWithinReach) {
  SpawnRequest request = shell("sleep 30 > /dev/null 2>&1 &");
  request.own_process_group = true;
  auto child = ChildProcess::spawn(request);
  ASSERT_TRUE(child);
  const int group = child->pid();
  auto ended = child->wait_until(std::nullopt, Reap::later);
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ((*ended)->code, 0);
  auto again = child->wait_until(Deadline::after_ms(0), Reap::later);
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->code, 0);
  EXPECT_EQ(::kill(group, 0), 0);  // unreaped: the id is still the shell's
  ASSERT_TRUE(group_reaches(group, 1));  // the sleep, its leader gone
  child->kill();
  EXPECT_TRUE(group_reaches(group, 0));
  auto reaped = child->try_wait();
  ASSERT_TRUE(reaped && *reaped);
  EXPECT_EQ((*reaped)->code, 0);
  EXPECT_NE(::kill(group, 0), 0);
}

TEST(ChildProcess, WaitUntilGivesUpAtItsDeadlineAndAskToEndSendsSigterm) {
  auto child = ChildProcess::spawn(shell("exec sleep 30"));
  ASSERT_TRUE(child);
  auto early = child->wait_until(Deadline::after_ms(50));
  ASSERT_TRUE(early);
  EXPECT_FALSE(*early);
  child->ask_to_end();
  auto ended = child->wait_until(std::nullopt);
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ((*ended)->signal, SIGTERM);
  // Reaped: asking again gives the same end.
  auto again = child->wait_until(Deadline::after_ms(0));
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->signal, SIGTERM);
}

TEST(ChildProcess, OutputLimitAndDeadlineStopTheExchange) {
  ChildOutputLimits limits;
  limits.max_output = 1000;
  ExitStatus status;
  ChildOutput output = run(shell("yes"), "", limits, &status);
  EXPECT_EQ(output.end, ChildOutputEnd::output_too_big);
  EXPECT_GT(output.output.size(), 1000u);
  EXPECT_EQ(status.signal, SIGKILL);

  limits = {};
  limits.deadline = Deadline::after_ms(100);
  output = run(shell("sleep 10"), "", limits, &status);
  EXPECT_EQ(output.end, ChildOutputEnd::deadline);
  EXPECT_EQ(status.signal, SIGKILL);
}

TEST(ChildProcess, ChildThatIgnoresItsInputDoesNotFailTheExchange) {
  ExitStatus status;
  const ChildOutput output = run(shell("exec 0<&-; echo done"), std::string(1 << 20, 'x'), {}, &status);
  EXPECT_EQ(output.output, "done\n");
  EXPECT_EQ(status.code, 0);
}

TEST(ChildProcess, OwnerKillsARunningChildWhenItGoesAway) {
  int pid = -1;
  {
    auto child = ChildProcess::spawn(shell("sleep 30"));
    ASSERT_TRUE(child);
    pid = child->pid();
    auto running = child->try_wait();
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
  }
  EXPECT_NE(::kill(pid, 0), 0);  // reaped, so the pid names no process of ours any more
}

TEST(ChildProcess, AReleasedChildKeepsRunning) {
  int pid = -1;
  {
    SpawnRequest request = shell("sleep 30");
    request.new_session = true;
    auto child = ChildProcess::spawn(request);
    ASSERT_TRUE(child);
    pid = child->pid();
    child->release();
  }
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

TEST(ChildProcess, MissingProgramFailsToStart) {
  SpawnRequest request;
  request.program = "/nonexistent/program";
  request.arguments = {"program"};
  auto child = ChildProcess::spawn(request);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().message(), "No such file or directory (os error 2)");
}

TEST(FindProgramOnPath, LooksOnlyInAbsoluteDirectories) {
  const char* saved = ::getenv("PATH");
  const std::string path = saved ? saved : "";
  struct Case { const char* path; const char* name; const char* found; };
  const Case cases[] = {
      {"/nonexistent:/bin", "sh", "/bin/sh"},
      {"/bin/", "sh", "/bin/sh"},
      {"bin:.:", "sh", ""},        // relative and empty entries are skipped
      {"/", "bin", ""},            // a directory is no program
      {"/etc", "passwd", ""},      // not executable
      {"/bin", "/bin/sh", ""},     // a name, not a path
      {"/bin", "", ""},
  };
  for (const auto& c : cases) {
    ::setenv("PATH", c.path, 1);
    const auto found = find_program_on_path(c.name);
    EXPECT_EQ(found.value_or(""), c.found) << c.path << " " << c.name;
  }
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace zuvek::platform
