// A preloadable library whose destructor, when the process exits, scans every writable
// mapping of the process (/proc/self/maps) for a known text and reports where it still lies.
// ZUVEK_SCAN_NEEDLE_HEX gives the text as hex, so that neither the environment nor a literal
// holds it; the one copy built here is skipped. With ZUVEK_SCAN_WINDOW set to a length, every
// piece of the text of that length is looked for, since a copy may survive in pieces (a vector
// register's 16 bytes saved on the stack); without it, the whole text. ZUVEK_SCAN_REPORT names
// the file that gets one line per run of the text's bytes found ("{mapping name} +{offset}
// {length}"); no file means none was found. Only the program named by ZUVEK_SCAN_EXE (its
// resolved path) is scanned, not the children it starts with the same environment.
//
// Link this library with immediate binding: its own first calls at exit would otherwise go
// through the lazy binder, which saves the vector registers (and whatever they still hold) on
// the stack just before the scan reads it.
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

// Byte by byte rather than memcmp, which may load the needle into vector registers.
bool same_bytes(const char* a, const char* b, size_t n) {
  size_t same = 0;
  while (same < n && a[same] == b[same]) ++same;
  return same == n;
}

// What is looked for: the pieces of `width` bytes of the needle, each distinct piece once, as
// offsets into it (so no further copy of its bytes is made), and which bytes start a piece.
struct Pieces {
  const char* needle;
  size_t size;
  size_t width;
  size_t* starts;
  size_t count;
  bool first_byte[256];
};

bool build_pieces(Pieces* p, const char* needle, size_t size) {
  p->needle = needle;
  p->size = size;
  p->width = size;
  if (const char* window = getenv("ZUVEK_SCAN_WINDOW")) {
    const long w = strtol(window, nullptr, 10);
    if (w > 0 && static_cast<size_t>(w) < size) p->width = static_cast<size_t>(w);
  }
  p->starts = static_cast<size_t*>(malloc((size - p->width + 1) * sizeof(size_t)));
  if (p->starts == nullptr) return false;
  p->count = 0;
  memset(p->first_byte, 0, sizeof p->first_byte);
  for (size_t k = 0; k + p->width <= size; ++k) {
    bool seen = false;
    for (size_t i = 0; i < p->count && !seen; ++i) seen = same_bytes(needle + p->starts[i], needle + k, p->width);
    if (seen) continue;
    p->starts[p->count++] = k;
    p->first_byte[static_cast<unsigned char>(needle[k])] = true;
  }
  return true;
}

void report(const char* name, size_t offset, size_t length) {
  const char* path = getenv("ZUVEK_SCAN_REPORT");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[512];
  const int n = snprintf(line, sizeof line, "%s +%zu %zu\n", name[0] != '\0' ? name : "[anonymous]", offset, length);
  if (n > 0) (void)!write(fd, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
  close(fd);
}

// Plain loops, not memmem or memcmp: under AddressSanitizer the scan must read poisoned bytes
// (redzones, released blocks) without being stopped, and an intercepted call would check them.
__attribute__((no_sanitize("address"))) bool piece_at(const Pieces& p, const char* at) {
  for (size_t i = 0; i < p.count; ++i) {
    const char* piece = p.needle + p.starts[i];
    size_t same = 0;
    while (same < p.width && at[same] == piece[same]) ++same;
    if (same == p.width) return true;
  }
  return false;
}

// Overlapping and adjacent finds make one run, reported once.
__attribute__((no_sanitize("address"))) void scan_mapping(const char* start, const char* end, const char* name,
                                                          const Pieces& p) {
  const char* run = nullptr;
  const char* run_end = nullptr;
  for (const char* at = start; at + p.width <= end; ++at) {
    if (!p.first_byte[static_cast<unsigned char>(*at)]) continue;
    if (at + p.width > p.needle && at < p.needle + p.size) continue;  // the needle itself
    if (!piece_at(p, at)) continue;
    if (run != nullptr && at > run_end) {
      report(name, static_cast<size_t>(run - start), static_cast<size_t>(run_end - run));
      run = nullptr;
    }
    if (run == nullptr) run = at;
    run_end = at + p.width;
  }
  if (run != nullptr) report(name, static_cast<size_t>(run - start), static_cast<size_t>(run_end - run));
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
  Pieces pieces;
  if (!build_pieces(&pieces, needle, size)) return;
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
    scan_mapping(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(end), name, pieces);
  }
  fclose(maps);
  free(pieces.starts);
  memset(needle, 0, size);
  free(needle);
}

}  // namespace
