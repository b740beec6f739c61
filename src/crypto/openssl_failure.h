// What a failed OpenSSL call means where the operation itself cannot fail for any input:
// the library could not allocate, so it is reported as memory exhaustion.
#pragma once

#include <new>

namespace zuvek::crypto {

[[noreturn]] inline void openssl_failed() { throw std::bad_alloc(); }

inline void require(bool success) {
  if (!success) openssl_failed();
}

}  // namespace zuvek::crypto
