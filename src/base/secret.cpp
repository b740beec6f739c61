/*
 * Zeroes raw memory, and strings over their whole capacity before emptying them.
 */
#include "base/secret.h"

#include <cstring>

namespace zuvek {

void wipe_bytes(void* data, std::size_t n) {
  if (data != nullptr && n != 0) explicit_bzero(data, n);
}

void wipe_string(std::string& text) {
  wipe_bytes(text.data(), text.capacity());
  text.clear();
}

}  // namespace zuvek
