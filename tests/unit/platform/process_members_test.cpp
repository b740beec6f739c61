#include "platform/process_members.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process_handle.h"
#include "platform/process_stat.h"
#include "platform/temporary_directory.h"
#include "../support/pid_namespace.h"

namespace zuvek::platform {
namespace {

// Polls for up to 10 s, far more than a loaded machine needs.
template <typename Test>
bool eventually(Test test) {
  for (int i = 0; i < 1000; ++i) {
    if (test()) return true;
    ::usleep(10000);
  }
  return test();
}

std::optional<std::uint32_t> session_of(std::uint32_t pid) {
  auto stat = read_process_stat(pid);
  if (!stat || !*stat || (*stat)->ended()) return std::nullopt;
  return (*stat)->session;
}

TEST(ProcessMembers, KillingASessionEndsEveryMemberButNotOneThatLeftIt) {
  auto dir = TemporaryDirectory::create("members-");
  ASSERT_TRUE(dir);
  const std::string pids = join_path(dir->path(), "pids");
  SpawnRequest request;
  request.program = "/bin/sh";
  // A member that ignores SIGTERM, one in a group of its own, and one in a session of its own.
  request.arguments = {"sh", "-c",
                       "trap '' TERM; sleep 30 & "
                       "/usr/bin/python3 -c 'import os, time; os.setpgid(0, 0); time.sleep(30)' & grouped=$!; "
                       "setsid sleep 30 & echo $grouped $! > " + pids + "; wait"};
  request.new_session = true;
  auto leader = ChildProcess::spawn(request);
  ASSERT_TRUE(leader);
  const auto session = static_cast<std::uint32_t>(leader->pid());
  std::uint32_t grouped = 0, detached = 0;
  ASSERT_TRUE(eventually([&] {
    auto text = read_file(pids);
    if (!text || text->empty() || text->back() != '\n') return false;
    std::size_t end = 0;
    grouped = static_cast<std::uint32_t>(std::stoul(*text, &end));
    detached = static_cast<std::uint32_t>(std::stoul(text->substr(end)));
    auto group = read_process_stat(grouped);
    auto members = live_members(Membership::session, session);
    return group && *group && (*group)->group == grouped && members && members->size() == 3 &&
           session_of(detached) == detached;
  }));

  auto handle = ProcessHandle::open(session);
  ASSERT_TRUE(handle && *handle);
  auto swept = kill_session_members(**handle, Deadline::after_ms(10000));
  ASSERT_TRUE(swept) << swept.error().message();
  EXPECT_TRUE(*swept);
  auto left = live_members(Membership::session, session);
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty());
  // The leader is a zombie until this wait, and counted as gone before it.
  auto status = leader->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);

  EXPECT_EQ(session_of(detached), detached);
  ::kill(static_cast<pid_t>(detached), SIGKILL);
}

// The leader's pid (and a handle on it) once a session of its own was started with the
// shell command; the leader is not reaped.
struct Session {
  ChildProcess leader;
  ProcessHandle handle;
  std::uint32_t id() const { return handle.pid(); }
};

std::optional<Session> start_session(const std::string& command) {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.arguments = {"sh", "-c", command};
  request.new_session = true;
  auto leader = ChildProcess::spawn(request);
  if (!leader) return std::nullopt;
  // Opened before any wait: an unreaped child's id is still its own.
  auto handle = ProcessHandle::open(static_cast<std::uint32_t>(leader->pid()));
  if (!handle || !*handle) return std::nullopt;
  return Session{std::move(*leader), std::move(**handle)};
}

// The member a session's shell started and wrote to the file.
std::uint32_t member_written_to(const std::string& file) {
  std::uint32_t member = 0;
  eventually([&] {
    auto text = read_file(file);
    if (!text || text->empty() || text->back() != '\n') return false;
    member = static_cast<std::uint32_t>(std::stoul(*text));
    return true;
  });
  return member;
}

TEST(ProcessMembers, TheSweepEndsMembersWhileTheLeaderIsStillAZombie) {
  auto dir = TemporaryDirectory::create("members-");
  ASSERT_TRUE(dir);
  const std::string file = join_path(dir->path(), "member");
  auto session = start_session("sleep 30 & echo $! > " + file);
  ASSERT_TRUE(session);
  const std::uint32_t member = member_written_to(file);
  ASSERT_NE(member, 0u);
  // The leader has ended but nobody reaped it, so its id still names it, not a stranger.
  ASSERT_TRUE(eventually([&] {
    auto ended = session->handle.ended();
    return ended && *ended;
  }));
  ASSERT_EQ(session_of(member), session->id());

  auto swept = kill_session_members(session->handle, Deadline::after_ms(10000));
  ASSERT_TRUE(swept) << swept.error().message();
  EXPECT_TRUE(*swept);
  EXPECT_FALSE(session_of(member));
  EXPECT_TRUE(session->leader.wait());
}

// Once the leader is reaped and its session empty, the session's id is free: a new process
// given that id that calls setsid leads a new session of the same id, and is no concern of
// the sweep's, neither when it is there before the sweep starts nor when it comes meanwhile.
TEST(ProcessMembers, TheSweepLeavesAStrangerGivenTheSessionsId) {
  const std::string skipped = testing::run_in_pid_namespace([] {
    auto session = start_session("exit 0");
    ASSERT_TRUE(session);
    const std::uint32_t id = session->id();
    ASSERT_TRUE(session->leader.wait());
    ASSERT_TRUE(testing::hand_out_next(id)) << "cannot choose the next process id";
    SpawnRequest request;
    request.program = "/bin/sleep";
    request.arguments = {"sleep", "30"};
    request.new_session = true;
    auto stranger = ChildProcess::spawn(request);
    ASSERT_TRUE(stranger);
    ASSERT_EQ(static_cast<std::uint32_t>(stranger->pid()), id);
    ASSERT_TRUE(eventually([&] { return session_of(id) == id; }));

    auto swept = kill_session_members(session->handle, Deadline::after_ms(10000));
    ASSERT_TRUE(swept) << swept.error().message();
    EXPECT_TRUE(*swept);
    EXPECT_EQ(session_of(id), id) << "the sweep killed the stranger";
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(ProcessMembers, TheSweepLeavesAStrangerThatTakesTheSessionsIdMeanwhile) {
  const std::string skipped = testing::run_in_pid_namespace([] {
    auto dir = TemporaryDirectory::create("members-");
    ASSERT_TRUE(dir);
    const std::string file = join_path(dir->path(), "member");
    auto session = start_session("sleep 30 & echo $! > " + file);
    ASSERT_TRUE(session);
    const std::uint32_t id = session->id();
    const std::uint32_t member = member_written_to(file);
    ASSERT_NE(member, 0u);
    // Reaped: now only the member keeps the session's id from being handed out.
    ASSERT_TRUE(session->leader.wait());
    ASSERT_EQ(session_of(member), id);

    // Asks for the session's id again and again; the one child given it calls setsid, says
    // so and stays. Its parent then only waits for it, so there is never a second one.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t spawner = ::fork();
    ASSERT_GE(spawner, 0);
    if (spawner == 0) {
      for (;;) {
        if (!testing::hand_out_next(id)) ::_exit(1);
        const pid_t child = ::fork();
        if (child == 0) {
          if (static_cast<std::uint32_t>(::getpid()) != id) ::_exit(0);
          if (::setsid() < 0 || ::write(ready[1], "s", 1) != 1) ::_exit(1);
          for (;;) ::pause();
        }
        if (child < 0) ::_exit(1);
        ::waitpid(child, nullptr, 0);
        if (static_cast<std::uint32_t>(child) == id) ::_exit(0);
      }
    }
    ::close(ready[1]);

    auto swept = kill_session_members(session->handle, Deadline::after_ms(10000));
    ASSERT_TRUE(swept) << swept.error().message();
    EXPECT_TRUE(*swept);
    EXPECT_FALSE(session_of(member));
    // The stranger comes during the sweep or, on a slow machine, after it; either way it stays.
    pollfd entry{ready[0], POLLIN, 0};
    char said = 0;
    ASSERT_EQ(::poll(&entry, 1, 10000), 1) << "no process was given the session's id";
    ASSERT_EQ(::read(ready[0], &said, 1), 1) << "the stranger was killed before it could say so";
    EXPECT_EQ(session_of(id), id) << "the sweep killed the stranger";
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace zuvek::platform
