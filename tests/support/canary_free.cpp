// A preloadable free() that reports every released block still holding a known text.
// ZUVEK_CANARY names the text to look for, ZUVEK_CANARY_REPORT the file that gets one line
// per block found (the file is opened lazily, once). Used by the end-to-end tests to prove that
// secrets are wiped before their memory goes back to the allocator.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

using FreeFn = void (*)(void*);

// Plain globals, not function statics: free() may be entered while dlsym itself allocates.
FreeFn next_free = nullptr;
bool resolving = false;

FreeFn real_free() {
  if (next_free == nullptr && !resolving) {
    resolving = true;
    next_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
    resolving = false;
  }
  return next_free;
}

const char* canary() { return getenv("ZUVEK_CANARY"); }

thread_local bool inside = false;

void report(size_t size) {
  const char* path = getenv("ZUVEK_CANARY_REPORT");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[64];
  size_t n = 0;
  const char head[] = "found in a freed block of ";
  memcpy(line, head, sizeof head - 1);
  n = sizeof head - 1;
  char digits[24];
  size_t d = 0;
  do {
    digits[d++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0 && d < sizeof digits);
  while (d > 0) line[n++] = digits[--d];
  line[n++] = '\n';
  (void)!write(fd, line, n);
  close(fd);
}

}  // namespace

extern "C" void free(void* block) {
  FreeFn next = real_free();
  if (block != nullptr && !inside) {
    const char* text = canary();
    if (text != nullptr && *text != '\0') {
      inside = true;
      const size_t size = malloc_usable_size(block);
      if (memmem(block, size, text, strlen(text)) != nullptr) report(size);
      inside = false;
    }
  }
  if (next != nullptr) next(block);
}
