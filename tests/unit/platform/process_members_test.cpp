#include "platform/process_members.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process_stat.h"
#include "platform/temporary_directory.h"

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

  auto swept = kill_session_members(session, Deadline::after_ms(10000));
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

}  // namespace
}  // namespace zuvek::platform
