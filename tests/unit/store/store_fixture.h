// The store's tests share the disk fixture, plus a stand-in for a full disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include "../support/disk_test.h"

namespace zuvek::store::testing {

class StoreTest : public zuvek::testing::DiskTest {};

// While alive, every write that would grow a file past `room` bytes (none by default) fails
// with EFBIG ("File too large"), standing in for a disk that is full at the moment of writing.
class NoRoomToWrite {
 public:
  explicit NoRoomToWrite(rlim_t room = 0) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = room;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~NoRoomToWrite() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_{};
};

}  // namespace zuvek::store::testing
