// A preloadable library whose destructor, when the process exits, scans every writable
// mapping of the process (/proc/self/maps) for a known text and reports where it still lies.
// ZUVEK_SCAN_NEEDLE_HEX gives the text as hex, so that neither the environment nor a literal
// holds it; the one copy built here is skipped. ZUVEK_SCAN_REPORT names the file that gets one
// line per copy found ("{mapping name} +{offset}"); no file means none was found. Only the
// program named by ZUVEK_SCAN_EXE (its resolved path) is scanned, not the children it starts
// with the same environment.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The needle in its own buffer, or null; length in *size.
char* build_needle(size_t* size) {
  const char* hex = getenv("ZUVEK_SCAN_NEEDLE_HEX");
  if (hex == nullptr) return nullptr;
  const size_t n = strlen(hex) / 2;
  if (n == 0) return nullptr;
  char* needle = static_cast<char*>(malloc(n));
  for (size_t i = 0; i < n; ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) {
      free(needle);
      return nullptr;
    }
    needle[i] = static_cast<char>(high * 16 + low);
  }
  *size = n;
  return needle;
}

void report(const char* name, size_t offset) {
  const char* path = getenv("ZUVEK_SCAN_REPORT");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[512];
  const int n = snprintf(line, sizeof line, "%s +%zu\n", name[0] != '\0' ? name : "[anonymous]", offset);
  if (n > 0) (void)!write(fd, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
  close(fd);
}

// A plain loop, not memmem: under AddressSanitizer the scan must read poisoned bytes (redzones,
// released blocks) without being stopped, and an intercepted memmem would check them.
__attribute__((no_sanitize("address"))) void scan_mapping(const char* start, const char* end, const char* name,
                                                          const char* needle, size_t size) {
  for (const char* at = start; at + size <= end; ++at) {
    if (*at != needle[0]) continue;
    size_t same = 1;
    while (same < size && at[same] == needle[same]) ++same;
    if (same == size && at != needle) report(name, static_cast<size_t>(at - start));
  }
}

bool is_the_scanned_program() {
  const char* wanted = getenv("ZUVEK_SCAN_EXE");
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (wanted == nullptr || n <= 0) return false;
  exe[n] = '\0';
  return strcmp(exe, wanted) == 0;
}

__attribute__((destructor)) void scan_at_exit() {
  if (!is_the_scanned_program()) return;
  size_t size = 0;
  char* needle = build_needle(&size);
  if (needle == nullptr) return;
  FILE* maps = fopen("/proc/self/maps", "re");
  if (maps == nullptr) return;
  char line[1024];
  while (fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0, end = 0;
    char perms[8] = {};
    int name_at = 0;
    if (sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, perms, &name_at) < 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w') continue;
    char* name = line + name_at;
    name[strcspn(name, "\n")] = '\0';
    if (strcmp(name, "[vvar]") == 0 || strcmp(name, "[vsyscall]") == 0) continue;
    // A sanitizer's shadow memory is reserved by the terabyte and holds no program bytes.
    if (end - start > (1ul << 30)) continue;
    scan_mapping(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(end), name, needle, size);
  }
  fclose(maps);
  memset(needle, 0, size);
  free(needle);
}

}  // namespace
