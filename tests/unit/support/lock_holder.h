// A child process that holds a lock while a test looks at it from outside.
#pragma once

#include <sys/types.h>
#include <unistd.h>

namespace zuvek::testing {

// Forks a child that runs take() (which takes a lock and returns what keeps it, true when
// taken), reports through a pipe and then waits to be killed. The child's pid when it holds
// the lock; -1 when it could not take it.
template <typename Take>
pid_t hold_in_child(Take take) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    auto held = take();
    const char taken = held ? 'y' : 'n';
    if (::write(ready[1], &taken, 1) != 1) ::_exit(1);  // the parent then reads no report
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char taken = 0;
  const bool reported = ::read(ready[0], &taken, 1) == 1;
  ::close(ready[0]);
  return reported && taken == 'y' ? child : -1;
}

}  // namespace zuvek::testing
