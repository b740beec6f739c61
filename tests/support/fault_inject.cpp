// A preloadable shim that strikes one system call of the program: ZUVEK_FAULT is
// "<call>:<n>:<action>", the n-th call (from 1) of write, fsync, rename, link (linkat),
// renameat2, tmpfile (an open of an unnamed file), unlink, send, sendto or flock then fails with
// ENOSPC ("enospc"), kills the process before it runs ("kill"), raises SIGTERM and then runs
// ("term"), or stops the process before it runs ("stop"), so that a test can act while it stands
// still and then let it go on with SIGCONT. ZUVEK_REFUSE lists calls, comma-separated, that every
// time fail as a file system without them answers: "tmpfile" (EOPNOTSUPP), "link" (EPERM),
// "renameat2" (EINVAL). ZUVEK_FAULT_COUNT names a file that gets, at exit, one "<call> <count>"
// line per call, so that a test can strike every one of them in turn. Used by the end-to-end
// tests to prove that no mail is lost whichever write fails.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum Call { kWrite, kFsync, kRename, kLink, kRenameat2, kTmpfile, kUnlink, kSend, kSendto, kFlock, kCalls };
const char* const kNames[kCalls] = {"write",   "fsync",  "rename", "link",   "renameat2",
                                    "tmpfile", "unlink", "send",   "sendto", "flock"};
// What a file system without the call answers, for those that ZUVEK_REFUSE may name.
const int kRefusals[kCalls] = {0, 0, 0, EPERM, EINVAL, EOPNOTSUPP, 0, 0, 0, 0};

unsigned long counts[kCalls];
int fault_call = -1;
unsigned long fault_at = 0;
char fault_action[16];
bool fired = false;
bool refused[kCalls];
bool parsed = false;

void parse() {
  if (parsed) return;
  parsed = true;
  if (const char* refuse = getenv("ZUVEK_REFUSE")) {
    for (int i = 0; i < kCalls; ++i) {
      const size_t size = strlen(kNames[i]);
      for (const char* at = refuse; (at = strstr(at, kNames[i])) != nullptr; at += size) {
        const bool starts = at == refuse || at[-1] == ',';
        if (starts && (at[size] == ',' || at[size] == '\0') && kRefusals[i] != 0) refused[i] = true;
      }
    }
  }
  const char* wanted = getenv("ZUVEK_FAULT");
  if (wanted == nullptr) return;
  char name[16] = {};
  if (sscanf(wanted, "%15[a-z0-9]:%lu:%15[a-z]", name, &fault_at, fault_action) != 3) return;
  for (int i = 0; i < kCalls; ++i) {
    if (strcmp(name, kNames[i]) == 0) fault_call = i;
  }
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// True when this call is to fail (errno set); kills, stops or raises SIGTERM on the spot otherwise.
bool strike(Call call) {
  parse();
  const unsigned long n = ++counts[call];
  if (fired || call != fault_call || n != fault_at) {
    if (!refused[call]) return false;
    errno = kRefusals[call];
    return true;
  }
  fired = true;
  if (strcmp(fault_action, "kill") == 0) raise(SIGKILL);
  if (strcmp(fault_action, "term") == 0) {
    raise(SIGTERM);
    if (!refused[call]) return false;
    errno = kRefusals[call];
    return true;
  }
  if (strcmp(fault_action, "stop") == 0) {
    raise(SIGSTOP);
    if (!refused[call]) return false;
    errno = kRefusals[call];
    return true;
  }
  errno = ENOSPC;
  return true;
}

// The mode argument exists only with a creating or unnamed open.
mode_t open_mode(int flags, va_list rest) {
  const bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return has_mode ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

bool strikes_open(int flags) { return (flags & O_TMPFILE) == O_TMPFILE && strike(kTmpfile); }

struct CountReport {
  ~CountReport() {
    const char* path = getenv("ZUVEK_FAULT_COUNT");
    if (path == nullptr) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");
    for (int i = 0; i < kCalls; ++i) {
      char line[48];
      const int size = snprintf(line, sizeof line, "%s %lu\n", kNames[i], counts[i]);
      real_write(fd, line, static_cast<size_t>(size));
    }
    close(fd);
  }
} report;

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (strike(kWrite)) return -1;
  return real(fd, data, size);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  if (strike(kFsync)) return -1;
  return real(fd);
}

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  if (strike(kRename)) return -1;
  return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (strike(kLink)) return -1;
  return real(from_dir, from, to_dir, to, flags);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (strike(kRenameat2)) return -1;
  return real(from_dir, from, to_dir, to, flags);
}

// Only opens of unnamed files are counted and struck; every other open passes straight on.
int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open");
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = open_mode(flags, rest);
  va_end(rest);
  if (strikes_open(flags)) return -1;
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = open_mode(flags, rest);
  va_end(rest);
  if (strikes_open(flags)) return -1;
  return real(dir, path, flags, mode);
}

int unlink(const char* path) {
  static auto real = next<int (*)(const char*)>("unlink");
  if (strike(kUnlink)) return -1;
  return real(path);
}

ssize_t send(int fd, const void* data, size_t size, int flags) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, int)>("send");
  if (strike(kSend)) return -1;
  return real(fd, data, size, flags);
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t to_size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
  if (strike(kSendto)) return -1;
  return real(fd, data, size, flags, to, to_size);
}

int flock(int fd, int operation) {
  static auto real = next<int (*)(int, int)>("flock");
  if (strike(kFlock)) return -1;
  return real(fd, operation);
}

}  // extern "C"
